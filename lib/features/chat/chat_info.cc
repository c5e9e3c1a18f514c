/*
 * Turns user, bot and group answers into ChatInfo records and publishes them through the chat's
 * ChatInfoNotifier. The plain loads start their own request, while loadMissingChatInfo() shares
 * one running load among its callers through sharedLoadRunning_ and sharedLoadWaiters_. A
 * one-to-one load passes its failure to whoever waits; group and bot requests that fail are
 * handled inside runGroupLoad() and runBotLoad(). Local edits copy the current record, change it
 * and publish it again through updateChatInfo(), so a load that succeeds later replaces them with
 * the server's values.
 */
#include "features/chat/chat_info.h"

#include <exception>
#include <utility>

#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/async/completer.h"
#include "core/models/shared_requests.h"
#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "core/proto/user.pb.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/contacts/user_lookup.h"

namespace chat {

namespace {

constexpr char kNetworkError[] = "网络错误";
// Both levels are compared for equality, not as thresholds: a level of 50 would count as neither
// owner nor administrator.
constexpr int kOwnerLevel = 100;
constexpr int kAdminLevel = 2;

// For flags and small counts only: a value beyond 32 bits would wrap, 4294967297 becoming 1.
// Record ids and end times are therefore copied without it.
int narrow(std::int64_t value) { return static_cast<int>(value); }

// A request that came back may still be a refusal; the header's code decides, so the loads test
// this before they read the payload.
bool succeeded(const proto::common::ResponseHeader& header) {
  return header.code() == proto::CS_SUCCESS;
}

}  // namespace

// `chatId` must not refer to info.chatId itself: the first assignment empties that string before
// it is copied back.
void resetChatInfo(ChatInfo& info, const std::string& chatId) {
  info = ChatInfo{};
  info.chatId = chatId;
}

ChatInfo chatInfoFromUser(const std::string& chatId, const proto::User2& user) {
  ChatInfo info;
  resetChatInfo(info, chatId);
  info.chatType = proto::CT_P2P;
  info.name = user.nickname();
  info.avatarUrl = user.avatarurl();
  // Engaged even when the user has no medals, so an empty list can be told from a record that was
  // never filled (nullopt).
  info.medals.emplace(user.medals().begin(), user.medals().end());
  info.registerTimeText = user.registertimetext();
  // The peer's id stands where a bot or group keeps its creator.
  info.createBy = user.userid();
  info.noNotify = user.nonotify();
  info.blackList = user.blacklist();
  info.introduction = user.attr().introduction();
  info.banId = user.banid();
  info.banEndTime = user.banendtime();
  info.banReason = user.banreason();
  info.onLineDay = narrow(user.onlineday());
  info.continuousOnLineDay = narrow(user.continuousonlineday());
  info.isVip = narrow(user.isvip());
  info.isSticky = narrow(user.issticky());
  info.remarkName = user.remarks().name();
  info.remarkPhone = user.remarks().phone();
  info.remarkOther = user.remarks().other();
  info.country = user.country();
  info.loading = false;
  return info;
}

ChatInfo chatInfoFromBot(const std::string& chatId, const proto::Bot& bot) {
  ChatInfo info;
  resetChatInfo(info, chatId);
  info.chatType = proto::CT_BOT;
  info.name = bot.botname();
  info.avatarUrl = bot.botavatar();
  info.headcount = bot.headcount();
  info.createBy = bot.createby();
  // The chat id doubles as the bot's id; no id is read from the answer.
  info.botId = chatId;
  info.botType = bot.type();
  info.private_ = bot.private_();
  info.noNotify = bot.nonotify();
  info.introduction = bot.botdescription();
  info.alwaysAgree = narrow(bot.alwaysagree());
  info.isStop = narrow(bot.isstop());
  info.banId = bot.banid();
  info.banEndTime = bot.banendtime();
  info.banReason = bot.banreason();
  info.delFlag = narrow(bot.delflag());
  info.isSticky = narrow(bot.issticky());
  info.groupLimit = narrow(bot.grouplimit());
  info.isBigModel = narrow(bot.isbigmodel());
  info.loading = false;
  return info;
}

ChatInfo chatInfoFromGroup(const std::string& chatId, const proto::Group& group) {
  ChatInfo info;
  resetChatInfo(info, chatId);
  info.chatType = proto::CT_GROUP;
  info.name = group.name();
  info.avatarUrl = group.avatarurl();
  info.headcount = group.headcount();
  info.category = group.category();
  info.categoryId = group.categoryid();
  info.createBy = group.createby();
  info.baId = group.baid();
  info.isRecommend = narrow(group.isrecommend());
  info.gag = group.gag();
  info.isGagging = narrow(group.isgagging());
  info.msgTypeLimit = group.msgtypelimit();
  info.baName = group.baname();
  info.private_ = group.private_();
  info.noNotify = group.nonotify();
  info.introduction = group.introduction();
  info.alwaysAgree = narrow(group.alwaysagree());
  // Set for groups only. User and bot records keep the default 0, which is why isChatOwner()
  // judges a bot by createBy instead.
  info.myLevel = narrow(group.mylevel());
  info.readHistory = narrow(group.readhistory());
  info.hideMember = narrow(group.hidemember());
  info.blockFriends = narrow(group.blockfriends());
  info.banId = group.banid();
  info.banEndTime = group.banendtime();
  info.banReason = group.banreason();
  info.isSticky = narrow(group.issticky());
  info.masterId = group.masterid();
  info.myGroupNickname = group.mygroupnickname();
  info.keyword = group.keyword();
  info.autoDeleteMessage = narrow(group.autodeletemessage());
  info.stopMemberUploadGroupFile = narrow(group.stopmemberuploadgroupfile());
  info.admins.assign(group.admins().begin(), group.admins().end());
  info.tagGroups.assign(group.taggroups().begin(), group.taggroups().end());
  info.loading = false;
  return info;
}

namespace {

// `loading` stays true here; the chatInfoFrom functions are what turn it false, so a chat without
// a successful load still counts as loading.
ChatInfo defaultsFor(const std::string& chatId) {
  ChatInfo info;
  resetChatInfo(info, chatId);
  return info;
}

// The one-to-one load runs in the notifier's scope (it ends with the notifier) and hands
// its outcome to the waiter through `done`; a notifier disposed meanwhile fails the waiter
// with BrokenPromise instead of resuming it into a destroyed object.
core::Task<void> runUserLoad(ChatInfoNotifier* notifier, std::string chatId,
                             core::Completer<void> done) {
  proto::UserGetResponse answer;
  try {
    auto request = core::getUser(chatId);
    answer = co_await std::move(request);
  } catch (...) {
    done.fail(std::current_exception());
    co_return;
  }
  // The record is published before the waiter is completed, so the waiter finds the new state. A
  // refusal completes it as well, without an error and with the old record still in place.
  if (succeeded(answer.header())) notifier->setState(chatInfoFromUser(chatId, answer.user()));
  done.complete();
}

}  // namespace

// The base class is initialised first, so defaultsFor() has read `chatId` before it is moved into
// chatId_.
ChatInfoNotifier::ChatInfoNotifier(std::string chatId)
    : Notifier(defaultsFor(chatId), "chat information disposed"), chatId_(std::move(chatId)) {}

core::Task<void> ChatInfoNotifier::loadChatInfo(proto::ChatType chatType) {
  switch (chatType) {
    case proto::CT_GROUP:
      loadGroupChatInfo();
      break;
    case proto::CT_BOT:
      loadBotChatInfo();
      break;
    case proto::CT_P2P: {
      auto load = loadUserChatInfo();
      co_await std::move(load);
      break;
    }
    default:
      break;
  }
}

core::Task<void> ChatInfoNotifier::loadUserChatInfo() {
  if (chatId_.empty()) {
    // This record still has `loading` true, as no answer filled it.
    setState(defaultsFor(chatId_));
    co_return;
  }
  core::Completer<void> done;
  auto finished = done.task();
  // Nothing of the notifier is used after the wait below, so this coroutine can end properly even
  // when the notifier was disposed meanwhile.
  spawn(runUserLoad(this, chatId_, std::move(done)));
  co_await std::move(finished);
}

void ChatInfoNotifier::loadBotChatInfo() { spawn(runBotLoad()); }

// The load runs inside the caller's wait and not in the notifier's scope, so the caller must hold
// the notifier until it is over.
core::Task<void> ChatInfoNotifier::loadBotChatInfoAndWait() {
  auto load = runBotLoad();
  co_await std::move(load);
}

void ChatInfoNotifier::loadGroupChatInfo() { spawn(runGroupLoad()); }

core::Task<void> ChatInfoNotifier::loadMissingChatInfo(proto::ChatType chatType) {
  // What is left out has no request to share: a one-to-one chat with an empty id only publishes
  // the defaults, and other types do nothing.
  const bool shared = chatType == proto::CT_GROUP || chatType == proto::CT_BOT ||
                      (chatType == proto::CT_P2P && !chatId_.empty());
  if (!shared) {
    auto load = loadChatInfo(chatType);
    co_await std::move(load);
    co_return;
  }
  // Every push of a burst into a chat not known yet asked again while the first answer
  // was still on its way; one request serves them all.
  std::optional<core::Task<void>> finished;
  // The waiter is queued before the load is started, so even a load that ends at once answers it.
  // Group and bot callers add none and return without waiting.
  if (chatType == proto::CT_P2P) {
    core::Completer<void> done;
    finished.emplace(done.task());
    sharedLoadWaiters_.push_back(std::move(done));
  }
  // Three one-to-one pushes in a row send one request: the first sets the flag and spawns, the
  // other two only add their waiters. The plain loads do not set this flag, so one of them can
  // still run alongside.
  if (!sharedLoadRunning_) {
    sharedLoadRunning_ = true;
    spawn(runSharedLoad(chatType));
  }
  if (finished) co_await std::move(*finished);
}

core::Task<void> ChatInfoNotifier::runSharedLoad(proto::ChatType chatType) {
  std::exception_ptr failure;
  // The group and bot loads catch their own request failures, so `failure` can only be set by the
  // one-to-one branch.
  if (chatType == proto::CT_GROUP) {
    auto load = runGroupLoad();
    co_await std::move(load);
  } else if (chatType == proto::CT_BOT) {
    auto load = runBotLoad();
    co_await std::move(load);
  } else {
    try {
      auto request = contacts::lookUpUser(chatId_);
      proto::UserGetResponse answer = co_await std::move(request);
      if (succeeded(answer.header())) setState(chatInfoFromUser(chatId_, answer.user()));
    } catch (...) {
      // Kept rather than rethrown, so that the flag is still cleared and the waiters are still
      // told.
      failure = std::current_exception();
    }
  }
  sharedLoadRunning_ = false;
  // The flag is down and the list is detached before anyone is answered. A waiter that asks again
  // on resuming thus starts a new load and joins a fresh list, not the one being walked.
  auto waiters = std::move(sharedLoadWaiters_);
  sharedLoadWaiters_.clear();
  for (auto& waiter : waiters) {
    if (failure) {
      waiter.fail(failure);
    } else {
      waiter.complete();
    }
  }
}

core::Task<void> ChatInfoNotifier::runBotLoad() {
  proto::BotInfoResponse answer;
  try {
    auto request = core::getBotInfo(chatId_);
    answer = co_await std::move(request);
  } catch (...) {
    // Nothing is shown for a bot; the failure is only logged.
    core::logApiError(std::current_exception());
    co_return;
  }
  // A refusal is passed over without log or toast, and the previous record stays.
  if (succeeded(answer.header())) setState(chatInfoFromBot(chatId_, answer.bot()));
}

core::Task<void> ChatInfoNotifier::runGroupLoad() {
  proto::GroupInfoResponse answer;
  try {
    auto request = core::getGroupInfo(chatId_);
    answer = co_await std::move(request);
  } catch (...) {
    core::logApiError(std::current_exception());
    app::showToast(kNetworkError);
    co_return;
  }
  // A refusal shows the server's own wording and is not logged, unlike the failed request above.
  if (!succeeded(answer.header())) {
    app::showToast(answer.header().message());
    co_return;
  }
  setState(chatInfoFromGroup(chatId_, answer.group()));
}

const core::FamilyProvider<ChatInfoNotifier> chatInfoProvider{
    "chatInfoProvider", [](core::Container&, const std::string& chatId) {
      return core::makeHolder<ChatInfoNotifier>(chatId);
    }};

void updateChatInfo(ChatInfoNotifier& notifier, const ChatInfo& info) {
  // Copied before publishing, so a caller may pass the notifier's own state(). The id is
  // overwritten so that a record taken from another chat cannot bring its id along.
  ChatInfo copy = info;
  copy.chatId = notifier.chatId();
  notifier.setState(std::move(copy));
}

// One-to-one chats must end at false: their createBy holds the peer's id, not a creator. A record
// not loaded yet has CT_UNKNOWN and gives false too.
bool isChatOwner(const ChatInfo& info) {
  if (info.chatType == proto::CT_GROUP) return info.myLevel == kOwnerLevel;
  if (info.chatType == proto::CT_BOT) return info.createBy == core::currentUser.userid();
  return false;
}

// The owner is not included: level 100 gives false here and true in isChatOwner().
bool isGroupAdmin(const ChatInfo& info) {
  return info.chatType == proto::CT_GROUP && info.myLevel == kAdminLevel;
}

bool isChatOwnerOrAdmin(const ChatInfo& info) { return isChatOwner(info) || isGroupAdmin(info); }

namespace {

// Reads, changes and publishes without suspending, so on the main loop no load can slip in between
// and be overwritten by an older copy. `change` is run before this returns, which lets the setters
// below capture their arguments by reference. On a chat not loaded yet it publishes the defaults
// plus the one change, with `loading` still true.
template <class Change>
void changeChatInfo(core::Container& container, const std::string& chatId, Change change) {
  auto notifier = container.get(chatInfoProvider, chatId);
  ChatInfo info = notifier->state();
  change(info);
  updateChatInfo(*notifier, info);
}

}  // namespace

void setChatInfoAvatar(core::Container& container, const std::string& chatId,
                       const std::string& avatarUrl) {
  changeChatInfo(container, chatId, [&](ChatInfo& info) { info.avatarUrl = avatarUrl; });
}

void setChatInfoName(core::Container& container, const std::string& chatId,
                     const std::string& name) {
  changeChatInfo(container, chatId, [&](ChatInfo& info) { info.name = name; });
}

void setChatInfoNoNotify(core::Container& container, const std::string& chatId, int noNotify) {
  changeChatInfo(container, chatId, [&](ChatInfo& info) { info.noNotify = noNotify; });
}

// With isSticky 1 the new record equals the old one except for that field. No request is sent from
// here, and the same holds for the other setters.
void setChatInfoSticky(core::Container& container, const std::string& chatId, int isSticky) {
  changeChatInfo(container, chatId, [&](ChatInfo& info) { info.isSticky = isSticky; });
}

void setChatInfoAlwaysAgree(core::Container& container, const std::string& chatId, int value) {
  changeChatInfo(container, chatId, [&](ChatInfo& info) { info.alwaysAgree = value; });
}

void setChatInfoReadHistory(core::Container& container, const std::string& chatId, int value) {
  changeChatInfo(container, chatId, [&](ChatInfo& info) { info.readHistory = value; });
}

void setChatInfoPrivate(core::Container& container, const std::string& chatId, int value) {
  changeChatInfo(container, chatId, [&](ChatInfo& info) { info.private_ = value; });
}

void setChatInfoRecommend(core::Container& container, const std::string& chatId, int value) {
  changeChatInfo(container, chatId, [&](ChatInfo& info) { info.isRecommend = value; });
}

void setChatInfoGroupLimit(core::Container& container, const std::string& chatId, int value) {
  changeChatInfo(container, chatId, [&](ChatInfo& info) { info.groupLimit = value; });
}

void setChatInfoBlackList(core::Container& container, const std::string& chatId, int value) {
  changeChatInfo(container, chatId, [&](ChatInfo& info) { info.blackList = value; });
}

void setChatInfoStop(core::Container& container, const std::string& chatId, int isStop) {
  changeChatInfo(container, chatId, [&](ChatInfo& info) { info.isStop = isStop; });
}

void setChatInfoCategory(core::Container& container, const std::string& chatId,
                         const std::string& category, std::int64_t categoryId) {
  // Both fields go out in one publish, so an observer cannot see the new name beside the old id.
  changeChatInfo(container, chatId, [&](ChatInfo& info) {
    info.category = category;
    info.categoryId = categoryId;
  });
}

void setChatInfoBoard(core::Container& container, const std::string& chatId, std::int64_t baId,
                      const std::string& baName) {
  // Passing 0 and an empty name leaves both optionals engaged with those values, not nullopt, so
  // readers have to test baId for 0 as well.
  changeChatInfo(container, chatId, [&](ChatInfo& info) {
    info.baId = baId;
    info.baName = baName;
  });
}

}  // namespace chat
