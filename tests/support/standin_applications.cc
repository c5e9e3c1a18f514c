/*
 * Plays the service side of friend and group applications on lists held per user. The handlers and
 * the object share one State: the setters prepare items, refusals and failures, and the handlers
 * read them and mark or erase items, so a later list request shows the effect of an earlier
 * answer. Each request is tied to a list through itemsOf(), which relies on the userOf callback.
 * Accepted applications and deleted friends are passed on to optional callbacks, so that a caller
 * can update its own data.
 */
#include "tests/support/standin_applications.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

struct ApplicationsStandin::State {
  // The entry under "" is the shared list that itemsOf() falls back to.
  std::map<std::string, std::vector<proto::FriendRequestItem>> byUser;
  std::function<std::string(const RecordedRequest&)> userOf;
  // By request id, as code and message. An entry is not used up by an answer; it stays until
  // refuse() overwrites it.
  std::map<std::int64_t, std::pair<int, std::string>> refusals;
  std::set<int> failingPages;
  bool offline = false;
  std::chrono::milliseconds delay{0};
  // The key is group id and user id, the value is operator name and time text.
  std::map<std::pair<std::string, std::string>, std::pair<std::string, std::string>> removals;
  int deleteCode = kStatusSuccess;
  std::string deleteMsg = "删除成功";
  std::function<void(const std::string&, int)> friendDeleted;
  std::function<void(const proto::FriendRequestItem&)> accepted;
  std::vector<int> pages;

  // Returns the held list itself, so changes made through it last. A user with an entry gets that
  // list even when it is empty; the others share the one under "", which is created on first use.
  // With entries for "" and "u1", a request from "u2" reads and changes the list under "".
  std::vector<proto::FriendRequestItem>& itemsOf(const RecordedRequest& request) {
    const std::string user = userOf ? userOf(request) : std::string();
    auto it = byUser.find(user);
    if (it != byUser.end()) return it->second;
    return byUser[""];
  }
};

namespace {

constexpr int kDefaultRequestPageSize = 20;

Reply applicationsReply(const std::shared_ptr<ApplicationsStandin::State>& state, int code,
                        const std::string& msg, const nlohmann::json& data = nullptr) {
  return Reply{.body = jsonEnvelope(data, code, msg), .delay = state->delay};
}

// A body that does not parse gives a discarded value instead of an exception, so callers have to
// test is_object() before reading fields.
nlohmann::json applicationsBody(const RecordedRequest& request) {
  return nlohmann::json::parse(request.body, nullptr, false);
}

// Gives -1 when the id is missing or not an integer; a numeric string such as "7" counts as
// missing too. Items should therefore not use -1 as their id.
std::int64_t applicationRequestId(const nlohmann::json& body) {
  if (!body.is_object() || !body.contains("id") || !body["id"].is_number_integer()) return -1;
  return body["id"].get<std::int64_t>();
}

// The pointer goes into the given list and is valid only until that list changes size or is
// replaced.
proto::FriendRequestItem* findApplication(std::vector<proto::FriendRequestItem>& items,
                                          std::int64_t id) {
  for (auto& item : items) {
    if (item.requestid() == id) return &item;
  }
  return nullptr;
}

}  // namespace

ApplicationsStandin::ApplicationsStandin(StandinService& service)
    : state_(std::make_shared<State>()) {
  auto state = state_;
  service.on("POST", kRequestListPath, [state](const RecordedRequest& request) {
    proto::FriendRequestListRequest asked;
    if (!asked.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
    // A size or page of zero or less takes the default, so a request without pagination asks for
    // page 1 with 20 items.
    const int size =
        asked.pagination().size() > 0 ? asked.pagination().size() : kDefaultRequestPageSize;
    const int page = asked.pagination().page() > 0 ? asked.pagination().page() : 1;
    // Noted before the failure check, so pagesAsked() also shows tries that were answered with an
    // error, and a requested page 0 appears as 1.
    state->pages.push_back(page);
    if (state->offline || state->failingPages.count(page)) {
      return Reply{.status = kServerError, .body = "", .delay = state->delay};
    }
    const auto& all = state->itemsOf(request);
    proto::FriendRequestListResponse answer;
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    std::int64_t pending = 0;
    // Walks the whole list even when the page is full, because the pending count covers all items
    // and not just this page. Page 2 of size 20 takes the indexes 20 to 39; a page past the end
    // has no items but still carries both totals.
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].agree() == 0 && all[i].ignore() == 0) ++pending;
      const int at = static_cast<int>(i);
      if (at >= (page - 1) * size && at < page * size) *answer.add_friendrequests() = all[i];
    }
    answer.set_total(static_cast<std::int64_t>(all.size()));
    answer.set_nothandletotal(pending);
    return Reply{
        .contentType = kProtobuf, .body = answer.SerializeAsString(), .delay = state->delay};
  });

  // Makes the handler for all three answer endpoints; they differ only in whether the item is
  // marked as ignored or takes the agree value from the body.
  auto answerHandler = [state](bool ignoring) {
    return [state, ignoring](const RecordedRequest& request) {
      if (state->offline) return Reply{.status = kServerError, .body = ""};
      const auto body = applicationsBody(request);
      const std::int64_t id = applicationRequestId(body);
      // Comes before the search, so a refusal also works for an id that no list holds, and a
      // refused item stays unanswered.
      if (auto refusal = state->refusals.find(id); refusal != state->refusals.end()) {
        return applicationsReply(state, refusal->second.first, refusal->second.second);
      }
      proto::FriendRequestItem* item = findApplication(state->itemsOf(request), id);
      if (!item) return applicationsReply(state, 0, "申请不存在");
      // An item is answered once: after agree 1, agree 2 or ignore, each further answer is turned
      // down and the first one stands.
      if (item->agree() != 0 || item->ignore() != 0)
        return applicationsReply(state, 0, "该申请已被处理");
      if (ignoring) {
        item->set_ignore(1);
        return applicationsReply(state, kStatusSuccess, "操作成功");
      }
      // A missing agree reads as 0 and is refused here, before the item is touched, so it stays
      // pending.
      const int agree = body.value("agree", 0);
      if (agree != 1 && agree != 2) return applicationsReply(state, 0, "参数错误");
      item->set_agree(agree);
      // Called after the item is marked, so the callback sees agree 1. It gets a reference into
      // the held list and must copy the item if it replaces that list or keeps the item for later.
      if (agree == 1 && state->accepted) state->accepted(*item);
      return applicationsReply(state, kStatusSuccess, "操作成功");
    };
  };
  service.on("POST", kAgreeApplyPath, answerHandler(false));
  service.on("POST", kAgreeInvitePath, answerHandler(false));
  service.on("POST", kIgnoreApplyPath, answerHandler(true));

  service.on("POST", kDeleteRequestPath, [state](const RecordedRequest& request) {
    if (state->offline) return Reply{.status = kServerError, .body = ""};
    const std::int64_t id = applicationRequestId(applicationsBody(request));
    auto& items = state->itemsOf(request);
    // The size before and after tells whether the id was found. Answered and pending items can
    // both be deleted, and items sharing the id go together. Refusals set with refuse() are not
    // looked at here.
    const auto before = items.size();
    std::erase_if(items, [id](const auto& item) { return item.requestid() == id; });
    if (items.size() == before) return applicationsReply(state, 0, "申请不存在");
    return applicationsReply(state, kStatusSuccess, "删除成功");
  });

  service.on("POST", kMemberRemovedPath, [state](const RecordedRequest& request) {
    if (state->offline) return Reply{.status = kServerError, .body = ""};
    const auto body = applicationsBody(request);
    if (!body.is_object()) return applicationsReply(state, 0, "参数错误");
    auto it = state->removals.find({body.value("groupId", ""), body.value("userId", "")});
    if (it == state->removals.end()) return applicationsReply(state, 2, "未被移除");
    return applicationsReply(
        state, kStatusSuccess, "success",
        {{"operatorName", it->second.first}, {"createTimeText", it->second.second}});
  });

  service.on("POST", kDeleteFriendPath, [state](const RecordedRequest& request) {
    if (state->offline) return Reply{.status = kServerError, .body = ""};
    const auto body = applicationsBody(request);
    if (!body.is_object() || !body.contains("chatId") || !body["chatId"].is_string()) {
      return applicationsReply(state, 0, "参数错误");
    }
    // Returns before the callback, so a scripted refusal never reports a friend as deleted.
    if (state->deleteCode != kStatusSuccess) {
      return applicationsReply(state, state->deleteCode, state->deleteMsg);
    }
    if (state->friendDeleted) {
      state->friendDeleted(body["chatId"].get<std::string>(), body.value("chatType", 0));
    }
    return applicationsReply(state, kStatusSuccess, state->deleteMsg);
  });
}

ApplicationsStandin::~ApplicationsStandin() = default;

// Replaces the user's whole list. An empty vector still makes an entry, which cuts the user off
// from the shared list; it does not bring the fallback back.
void ApplicationsStandin::setRequests(std::vector<proto::FriendRequestItem> items,
                                      const std::string& userId) {
  state_->byUser[userId] = std::move(items);
}

// Looks up exactly this user: unlike itemsOf() it neither falls back to the list under "" nor
// creates an entry. The result is a copy.
std::vector<proto::FriendRequestItem> ApplicationsStandin::requests(
    const std::string& userId) const {
  auto it = state_->byUser.find(userId);
  return it == state_->byUser.end() ? std::vector<proto::FriendRequestItem>{} : it->second;
}

void ApplicationsStandin::setUserOf(std::function<std::string(const RecordedRequest&)> userOf) {
  state_->userOf = std::move(userOf);
}

void ApplicationsStandin::refuse(std::int64_t requestId, int code, const std::string& msg) {
  state_->refusals[requestId] = {code, msg};
}

// Calls add up, so pages 2 and 3 can fail together. 0 is free to mean "clear" because the list
// handler never works with a page below 1.
void ApplicationsStandin::failPage(int page) {
  if (page == 0) {
    state_->failingPages.clear();
  } else {
    state_->failingPages.insert(page);
  }
}

void ApplicationsStandin::setOffline(bool offline) { state_->offline = offline; }

void ApplicationsStandin::setDelay(std::chrono::milliseconds delay) { state_->delay = delay; }

void ApplicationsStandin::addRemoval(const std::string& groupId, const std::string& userId,
                                     const std::string& operatorName, const std::string& timeText) {
  state_->removals[{groupId, userId}] = {operatorName, timeText};
}

// The message is also used for accepted deletions, so going back to code 1 needs a fitting success
// text as well.
void ApplicationsStandin::setDeleteFriendAnswer(int code, const std::string& msg) {
  state_->deleteCode = code;
  state_->deleteMsg = msg;
}

void ApplicationsStandin::onFriendDeleted(std::function<void(const std::string&, int)> handler) {
  state_->friendDeleted = std::move(handler);
}

void ApplicationsStandin::onAccepted(std::function<void(const proto::FriendRequestItem&)> handler) {
  state_->accepted = std::move(handler);
}

std::vector<int> ApplicationsStandin::pagesAsked() const { return state_->pages; }

// Agree and ignore are left unset, so the item starts as pending. Without a group the chat is the
// sender: sender "u1" with an empty groupId gives chatId "u1", and with groupId "g1" it gives
// "g1".
proto::FriendRequestItem applicationItem(std::int64_t requestId, int typ, int chatType,
                                         const std::string& senderId, const std::string& senderName,
                                         const std::string& groupId, const std::string& groupName) {
  proto::FriendRequestItem item;
  item.set_requestid(requestId);
  item.set_typ(typ);
  item.set_chattype(static_cast<proto::ChatType>(chatType));
  item.set_senderid(senderId);
  item.set_sendernickname(senderName);
  item.set_userid(senderId);
  item.set_chatid(groupId.empty() ? senderId : groupId);
  item.set_groupname(groupName);
  item.set_createtimetext("2026-12-16 10:00");
  return item;
}

}  // namespace standin
