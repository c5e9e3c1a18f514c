// The chat information actions against the stand-in: what each request carries, what an
// accepted and a refused answer change, the avatar chain, the follow-ups of clearing and
// deleting, and edits that overlap.
#include <nlohmann/json.hpp>
#include <fstream>

#include "app/toast/toast_overlay.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/proto/common.pb.h"
#include "features/chat/chat_edit_queue.h"
#include "features/chat/chat_info_api.h"
#include "features/contacts/api.h"
#include "tests/features/chat/info_actions/info_actions_env.h"

namespace {

using chat::ChatInfoSwitch;
using infoactions::InfoActionsTest;
using infoactions::kBot;
using infoactions::kFriend;
using infoactions::kGroup;

// Gives the body of the latest group edit. Without any request it gives an empty message, so a
// comparison fails instead of the test crashing.
proto::GroupEditRequest lastGroupEdit(standin::StandinService& service) {
  proto::GroupEditRequest sent;
  auto all = service.requestsTo(standin::kEditGroupEndpoint);
  if (!all.empty()) sent.ParseFromString(all.back().body);
  return sent;
}

// The same for bot edits, with an empty message when none was sent.
proto::BotEditRequest lastBotEdit(standin::StandinService& service) {
  proto::BotEditRequest sent;
  auto all = service.requestsTo(standin::kEditBotInfoEndpoint);
  if (!all.empty()) sent.ParseFromString(all.back().body);
  return sent;
}

// Gives null JSON when the path was never called, which equals none of the expected objects. A
// body that is not JSON throws and fails the test.
nlohmann::json lastJson(standin::StandinService& service, const char* path) {
  auto all = service.requestsTo(path);
  return all.empty() ? nlohmann::json() : nlohmann::json::parse(all.back().body);
}

// An edit request carries the full record, so a field left out or taken from stale data would
// overwrite what the service holds. Each case therefore builds the complete expected request from
// the current record and changes one value in it.
TEST_F(InfoActionsTest, EachSwitchSendsTheWholeRecordWithOneValueChanged) {
  load(kGroup, proto::CT_GROUP);
  load(kBot, proto::CT_BOT);
  struct GroupCase {
    ChatInfoSwitch which;
    bool on;
    std::function<void(proto::GroupEditRequest&)> expect;
  };
  // The cases run on one record and build on each other. The record starts with alwaysagree 0,
  // readhistory 1 and private 0, so the requests carry 1, 1, 0, then 1, 0, 0, then 1, 0, 1.
  const std::vector<GroupCase> groupCases = {
      {ChatInfoSwitch::groupAlwaysAgree, true, [](auto& r) { r.set_alwaysagree(1); }},
      {ChatInfoSwitch::groupReadHistory, false, [](auto& r) { r.set_readhistory(0); }},
      {ChatInfoSwitch::groupPrivate, true, [](auto& r) { r.set_private_(1); }},
  };
  for (const GroupCase& c : groupCases) {
    // The request is built from the record as it is before this switch.
    proto::GroupEditRequest expected;
    expected.set_chatid(kGroup);
    // The values are copied into the expected request before run(), since the accepted answer
    // changes the record.
    const chat::ChatInfo& i = info(kGroup);
    expected.set_name(i.name);
    expected.set_introduction(i.introduction);
    expected.set_avatarurl(i.avatarUrl);  // as held, not erased
    expected.set_alwaysagree(i.alwaysAgree);
    expected.set_readhistory(i.readHistory);
    expected.set_category(i.category.value_or(""));
    expected.set_categoryid(i.categoryId);
    expected.set_private_(i.private_);
    expected.set_hidemember(i.hideMember);
    expected.set_blockfriends(i.blockFriends);
    // Applied last, so that it overrides the one value copied from the record.
    c.expect(expected);
    run(chat::setChatInfoSwitch(*container_, kGroup, c.which, c.on));
    // Comparing the serialized bytes covers the whole message, so a value dropped from the request
    // or added to it fails as well.
    EXPECT_EQ(lastGroupEdit(*service_).SerializeAsString(), expected.SerializeAsString())
        << lastGroupEdit(*service_).ShortDebugString();
  }
  // The avatar has come through three edits unchanged.
  EXPECT_EQ(lastGroupEdit(*service_).avatarurl(), "https://img.example/g.png");

  struct BotCase {
    ChatInfoSwitch which;
    bool on;
    std::function<void(proto::BotEditRequest&)> expect;
  };
  // These build on each other too. The bot starts with alwaysagree 1, grouplimit 0 and private 0,
  // so the last request carries 0, 1 and 1.
  const std::vector<BotCase> botCases = {
      {ChatInfoSwitch::botAlwaysAgree, false, [](auto& r) { r.set_alwaysagree(0); }},
      {ChatInfoSwitch::botGroupLimit, true, [](auto& r) { r.set_grouplimit(1); }},
      {ChatInfoSwitch::botPrivate, true, [](auto& r) { r.set_private_(1); }},
  };
  for (const BotCase& c : botCases) {
    const chat::ChatInfo& i = info(kBot);
    proto::BotEditRequest expected;
    expected.set_botid(kBot);
    expected.set_nickname(i.name);
    expected.set_introduction(i.introduction);
    expected.set_avatarurl(i.avatarUrl);
    expected.set_private_(i.private_);
    expected.set_alwaysagree(i.alwaysAgree);
    expected.set_grouplimit(i.groupLimit);
    c.expect(expected);
    run(chat::setChatInfoSwitch(*container_, kBot, c.which, c.on));
    EXPECT_EQ(lastBotEdit(*service_).SerializeAsString(), expected.SerializeAsString())
        << lastBotEdit(*service_).ShortDebugString();
  }

  // The recommendation switch: off hides the group, on shows it.
  run(chat::setChatInfoSwitch(*container_, kGroup, ChatInfoSwitch::groupRecommend, false));
  EXPECT_EQ(lastJson(*service_, chat::kGroupRecommendPath),
            (nlohmann::json{{"groupId", kGroup}, {"hide", 1}}));
  run(chat::setChatInfoSwitch(*container_, kGroup, ChatInfoSwitch::groupRecommend, true));
  EXPECT_EQ(lastJson(*service_, chat::kGroupRecommendPath),
            (nlohmann::json{{"groupId", kGroup}, {"hide", 0}}));

  // The friend's record is not loaded in this test; the request needs only the chat id and the new
  // value.
  run(chat::setChatInfoSwitch(*container_, kFriend, ChatInfoSwitch::blackList, true));
  EXPECT_EQ(lastJson(*service_, chat::kBlackListPath),
            (nlohmann::json{{"chatId", kFriend}, {"blackList", 1}}));

  // A pin state that is neither 0 nor 1 sends nothing.
  chat::setChatInfoSticky(*container_, kFriend, 2);
  run(chat::setChatInfoSwitch(*container_, kFriend, ChatInfoSwitch::pin, true));
  // Both paths are checked, so the odd state is shown to lead neither to pinning nor to unpinning.
  EXPECT_TRUE(service_->requestsTo("v1/sticky/add").empty());
  EXPECT_TRUE(service_->requestsTo("v1/sticky/delete").empty());
}

// One action with the part of the record it changes. The test runs each case twice, refused and
// then accepted, and compares the part as text, so that numbers, names and pairs of values all go
// through the same check.
struct AcceptCase {
  const char* name;
  const char* chatId;
  proto::ChatType type;
  // Makes a new task on each call; a task runs once, and each case needs two.
  std::function<core::Task<void>(core::Container&)> act;
  // Null for mute and pin, whose answers are set on pins_ instead of on a path.
  const char* path;  // refused at this path
  // Chooses the refusal code: 3 for a protobuf answer, 0 for a JSON one. Acceptance is 1 in both.
  bool protobuf;
  // Absent values are given a visible fallback. For the board relation the text goes from
  // 5001栎桥产品圈 to 0, which shows the id reset to 0 and the name empty or absent.
  std::function<std::string(const chat::ChatInfo&)> field;
  // Must agree with what putRecords() sets, because the test asserts it before acting.
  std::string before;
  std::string after;
};

// Each action is tried against a refusal and then an acceptance from the same starting record. A
// refusal must leave the record as it was and show the service's message once; an acceptance must
// bring the new value into the container without another load.
TEST_F(InfoActionsTest, OnlyAnAcceptedAnswerChangesTheRecord) {
  auto num = [](int v) { return std::to_string(v); };
  const std::vector<AcceptCase> cases = {
      {"group always agree", kGroup, proto::CT_GROUP,
       [](core::Container& c) { return chat::setChatInfoSwitch(c, kGroup, ChatInfoSwitch::groupAlwaysAgree, true); },
       standin::kEditGroupEndpoint, true, [num](auto& i) { return num(i.alwaysAgree); }, "0", "1"},
      {"group history", kGroup, proto::CT_GROUP,
       [](core::Container& c) { return chat::setChatInfoSwitch(c, kGroup, ChatInfoSwitch::groupReadHistory, false); },
       standin::kEditGroupEndpoint, true, [num](auto& i) { return num(i.readHistory); }, "1", "0"},
      {"group private", kGroup, proto::CT_GROUP,
       [](core::Container& c) { return chat::setChatInfoSwitch(c, kGroup, ChatInfoSwitch::groupPrivate, true); },
       standin::kEditGroupEndpoint, true, [num](auto& i) { return num(i.private_); }, "0", "1"},
      {"recommendation", kGroup, proto::CT_GROUP,
       [](core::Container& c) { return chat::setChatInfoSwitch(c, kGroup, ChatInfoSwitch::groupRecommend, false); },
       standin::kRecommendEndpoint, false,
       [num](auto& i) { return num(i.isRecommend.value_or(-1)); }, "1", "0"},
      {"bot group limit", kBot, proto::CT_BOT,
       [](core::Container& c) { return chat::setChatInfoSwitch(c, kBot, ChatInfoSwitch::botGroupLimit, true); },
       standin::kEditBotInfoEndpoint, true, [num](auto& i) { return num(i.groupLimit); }, "0", "1"},
      {"bot private", kBot, proto::CT_BOT,
       [](core::Container& c) { return chat::setChatInfoSwitch(c, kBot, ChatInfoSwitch::botPrivate, true); },
       standin::kEditBotInfoEndpoint, true, [num](auto& i) { return num(i.private_); }, "0", "1"},
      {"blacklist", kFriend, proto::CT_P2P,
       [](core::Container& c) { return chat::setChatInfoSwitch(c, kFriend, ChatInfoSwitch::blackList, true); },
       standin::kBlackListEndpoint, false, [num](auto& i) { return num(i.blackList); }, "0", "1"},
      {"name", kGroup, proto::CT_GROUP,
       [](core::Container& c) -> core::Task<void> {
         // Wrapping the save in a coroutine drops its result, so that the case fits a task without
         // a value. The lambda captures nothing, so the coroutine does not depend on the closure
         // staying alive.
         auto save = chat::saveChatName(c, kGroup, "新群名");
         co_await std::move(save);
       },
       standin::kEditGroupEndpoint, true, [](auto& i) { return i.name; }, "栎桥产品讨论组", "新群名"},
      {"category", kGroup, proto::CT_GROUP,
       [](core::Container& c) { return chat::changeGroupCategory(c, kGroup, "科技-产品", 31); },
       standin::kEditGroupEndpoint, true,
       [](auto& i) { return i.category.value_or("") + "/" + std::to_string(i.categoryId); },
       "兴趣-羽毛球/12", "科技-产品/31"},
      {"stop bot", kBot, proto::CT_BOT,
       [](core::Container& c) { return chat::stopOrRestoreBot(c, kBot); },
       standin::kStopBotEndpoint, true, [num](auto& i) { return num(i.isStop); }, "0", "1"},
      {"board relation", kGroup, proto::CT_GROUP,
       [](core::Container& c) { return chat::leaveCommunityBoard(c, kGroup); },
       standin::kBoardCancelEndpoint, false,
       [](auto& i) { return std::to_string(i.baId.value_or(-1)) + i.baName.value_or(""); },
       "5001栎桥产品圈", "0"},
      {"mute", kFriend, proto::CT_P2P,
       [](core::Container& c) { return chat::setChatInfoSwitch(c, kFriend, ChatInfoSwitch::mute, true); },
       nullptr, false, [num](auto& i) { return num(i.noNotify); }, "0", "1"},
      {"pin", kFriend, proto::CT_P2P,
       [](core::Container& c) { return chat::setChatInfoSwitch(c, kFriend, ChatInfoSwitch::pin, true); },
       nullptr, false, [num](auto& i) { return num(i.isSticky); }, "0", "1"},
  };
  for (const AcceptCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool refused : {true, false}) {
      putRecords();
      load(c.chatId, c.type);
      // Without this check a refusal could seem to change nothing merely because the record
      // already had another value.
      ASSERT_EQ(c.field(info(c.chatId)), c.before);
      // Toasts from the round before would otherwise be counted in the exact comparison below.
      toasts_->closeAll();
      if (c.path) {
        // A refused protobuf path answers 3, a refused JSON path 0, and an accepted one 1 with no
        // message.
        actions_->refuse(c.path, refused ? (c.protobuf ? 3 : 0) : 1, refused ? "没有权限" : "");
      } else {
        // A case without a path does not say whether it pins or mutes, so both answers are set
        // alike.
        pins_->answerPinChanges(refused ? standin::PinsStandin::Answer::refuse
                                        : standin::PinsStandin::Answer::accept,
                                "没有权限");
        pins_->answerNoNotify(refused ? standin::PinsStandin::Answer::refuse
                                      : standin::PinsStandin::Answer::accept,
                              "没有权限");
      }
      run(c.act(*container_));
      EXPECT_EQ(c.field(info(c.chatId)), refused ? c.before : c.after) << refused;
      if (refused) {
        // The whole list is compared, so a second toast for the same refusal would fail too.
        EXPECT_EQ(toastTexts(), std::vector<std::string>{"没有权限"});
      }
      if (c.path) actions_->refuse(c.path, 1, "");
    }
  }
}

// A request that fails has no message from the service, so the toast is the fixed 网络错误, and
// alwaysAgree stays 0. This differs from a refusal, where an answer arrives and its own text is
// shown.
TEST_F(InfoActionsTest, AFailedRequestToastsANetworkErrorAndChangesNothing) {
  load(kGroup, proto::CT_GROUP);
  actions_->setOffline(standin::kEditGroupEndpoint, true);
  run(chat::setChatInfoSwitch(*container_, kGroup, ChatInfoSwitch::groupAlwaysAgree, true));
  EXPECT_EQ(info(kGroup).alwaysAgree, 0);
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"网络错误"});
  // The queue goes on with the next edit.
  actions_->setOffline(standin::kEditGroupEndpoint, false);
  // The same switch is tried again. If the failed edit had blocked those after it, this run would
  // not end and the value would stay 0.
  run(chat::setChatInfoSwitch(*container_, kGroup, ChatInfoSwitch::groupAlwaysAgree, true));
  EXPECT_EQ(info(kGroup).alwaysAgree, 1);
}

// The level that decides this is read from the container's record, so the test needs no request to
// set it up. The switch must stop before sending, not depend on a refusal from the service.
TEST_F(InfoActionsTest, AnAdminsPrivateSwitchDoesNothing) {
  chat::ChatInfo admin = info(kGroup);
  admin.chatType = proto::CT_GROUP;
  admin.myLevel = 2;
  chat::updateChatInfo(*notifier(kGroup), admin);
  run(chat::setChatInfoSwitch(*container_, kGroup, ChatInfoSwitch::groupPrivate, true));
  EXPECT_TRUE(service_->requestsTo(standin::kEditGroupEndpoint).empty());
  EXPECT_EQ(info(kGroup).private_, admin.private_);
  // Other switches stay theirs.
  run(chat::setChatInfoSwitch(*container_, kGroup, ChatInfoSwitch::groupAlwaysAgree, true));
  // Exactly one request shows that this switch was sent and that the private one before it was
  // not.
  EXPECT_EQ(service_->requestsTo(standin::kEditGroupEndpoint).size(), 1u);
}

// Since each edit sends the full record, two overlapping edits could undo each other. The second
// request has to be built after the first answer has reached the record.
TEST_F(InfoActionsTest, TwoQuickEditsBothReachTheService) {
  load(kGroup, proto::CT_GROUP);
  // The delay keeps the first edit waiting for its answer while the second is launched.
  actions_->setDelay(standin::kEditGroupEndpoint, std::chrono::milliseconds(150));
  auto first = core::launch(
      chat::setChatInfoSwitch(*container_, kGroup, ChatInfoSwitch::groupAlwaysAgree, true));
  // Built too early, this request would carry alwaysagree 0 and private 1 and so switch the first
  // edit off again; built in turn, it carries 1 and 1.
  auto second = core::launch(
      chat::setChatInfoSwitch(*container_, kGroup, ChatInfoSwitch::groupPrivate, true));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return first.done() && second.done(); }));
  EXPECT_EQ(info(kGroup).alwaysAgree, 1);
  EXPECT_EQ(info(kGroup).private_, 1);
  // The service's record has both, and so has the reloaded record.
  load(kGroup, proto::CT_GROUP);
  EXPECT_EQ(info(kGroup).alwaysAgree, 1);
  EXPECT_EQ(info(kGroup).private_, 1);
  EXPECT_EQ(info(kGroup).avatarUrl, "https://img.example/g.png");

  // Mute then pin: neither answer undoes the other.
  load(kFriend, proto::CT_P2P);
  // These two go to different endpoints. If each answer wrote back a full copy of the record taken
  // at its start, the later one would reset the other's value to 0.
  auto mute = core::launch(chat::setChatInfoSwitch(*container_, kFriend, ChatInfoSwitch::mute, true));
  auto pin = core::launch(chat::setChatInfoSwitch(*container_, kFriend, ChatInfoSwitch::pin, true));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return mute.done() && pin.done(); }));
  testsupport::drainLoop();
  EXPECT_EQ(info(kFriend).noNotify, 1);
  EXPECT_EQ(info(kFriend).isSticky, 1);
}

// Follows a picked picture through the size check, the upload, the group edit and the conversation
// row, with the limit tested from both sides.
TEST_F(InfoActionsTest, AvatarSizeLimitUploadAndTheConversationRow) {
  load(kGroup, proto::CT_GROUP);
  loadList();
  const std::string path = dir_.file("avatar.png");
  {
    // The inner block closes the stream, so the file is fully written before the upload reads it.
    // It holds only 72 bytes, 8 of PNG signature and 64 of filler.
    std::ofstream out(path, std::ios::binary);
    out << "\x89PNG\r\n\x1a\n" << std::string(64, 'a');
  }
  // One byte over the limit: the toast, no upload.
  run(chat::changeChatAvatar(*container_, kGroup,
                             {"avatar.png", path, chat::kChatAvatarMaxBytes + 1}));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kAvatarTooLarge});
  EXPECT_TRUE(service_->requestsTo(standin::kEditGroupEndpoint).empty());

  // At the limit it passes: uploaded, saved, shown in the record and the row at once.
  toasts_->closeAll();
  // The row's avatars as published: the list reload the change also starts may answer with
  // the stand-in's older row before the test looks.
  std::vector<std::string> rowAvatars;
  auto list = container_->get(conversations::conversationListProvider);
  // Registered after loadList(), so that it follows the changes made from here on. It is declared
  // after rowAvatars and so destroyed before it, which keeps the listener from writing to a dead
  // vector.
  auto watching = list->listen([&](const conversations::ConversationRows& rows) {
    for (const auto& r : rows) {
      if (r->chatId == kGroup) rowAvatars.push_back(r->avatarUrl);
    }
  });
  run(chat::changeChatAvatar(*container_, kGroup, {"avatar.png", path, chat::kChatAvatarMaxBytes}));
  // One request in all: the picture over the limit sent none, and the accepted one is saved with a
  // single edit.
  ASSERT_EQ(service_->requestsTo(standin::kEditGroupEndpoint).size(), 1u);
  const std::string url = lastGroupEdit(*service_).avatarurl();
  // The saved address must be the one under the image base from SetUp() and keep the file's
  // extension, not a local path.
  EXPECT_TRUE(url.starts_with(service_->baseUrl() + "cdn/image/")) << url;
  EXPECT_TRUE(url.ends_with(".png")) << url;
  EXPECT_EQ(info(kGroup).avatarUrl, url);
  // Looks through everything published, because the last value may already be the older row from
  // the reload.
  EXPECT_NE(std::find(rowAvatars.begin(), rowAvatars.end(), url), rowAvatars.end());
  EXPECT_TRUE(toastTexts().empty());
}

// Clearing has two effects after acceptance, on the message list and on the conversation row; a
// refusal must cause neither.
TEST_F(InfoActionsTest, ClearingEmptiesTheListAndMovesTheRowUp) {
  loadList();
  load(kFriend, proto::CT_P2P);
  auto messages = container_->get(chat::messageListProvider, kFriend);
  core::MessageItem item;
  item.msgId = "m1";
  messages->addMessage(item, proto::CT_P2P);
  ASSERT_EQ(messages->state().size(), 1u);

  // Code 0 is the refusal for this JSON endpoint. The toast is the fixed kClearFailed, not the
  // message 不行 from the answer.
  actions_->refuse(standin::kCleanEndpoint, 0, "不行");
  run(chat::clearChatHistory(*container_, kFriend));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kClearFailed});
  EXPECT_EQ(messages->state().size(), 1u);

  actions_->refuse(standin::kCleanEndpoint, 1, "");
  run(chat::clearChatHistory(*container_, kFriend));
  EXPECT_EQ(lastJson(*service_, chat::kCleanMessagesPath),
            (nlohmann::json{{"chatId", kFriend}, {"chatType", 1}}));
  EXPECT_TRUE(messages->state().empty());
  auto rows = container_->get(conversations::conversationListProvider)->state();
  ASSERT_FALSE(rows.empty());
  // The friend started second, behind the group, so finding it in front shows that the row moved.
  // Its content was 明天见 and must now be empty.
  EXPECT_EQ(rows.front()->chatId, kFriend);
  EXPECT_EQ(rows.front()->conversationContent, "");
}

// The refusal runs first, on the same open chat, so the later checks can only be met by the
// accepted deletion: an empty message list, another chat opened and the address book requested.
TEST_F(InfoActionsTest, DeletingAFriendReopensTheFirstChatAndReloadsTheAddressBook) {
  loadList();
  load(kFriend, proto::CT_P2P);
  openChat(kFriend, proto::CT_P2P, "王芳");
  auto messages = container_->get(chat::messageListProvider, kFriend);
  core::MessageItem item;
  item.msgId = "m1";
  messages->addMessage(item, proto::CT_P2P);

  // Refused: its message, nothing else.
  actions_->refuse(standin::kDeleteFriendEndpoint, 0, "对方不是你的好友");
  run(chat::deleteOrLeaveChat(*container_, kFriend, proto::CT_P2P));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"对方不是你的好友"});
  EXPECT_EQ(messages->state().size(), 1u);
  EXPECT_TRUE(service_->requestsTo(standin::kAddressBookPath).empty());

  // Accepted: the service's list no longer has the friend.
  actions_->refuse(standin::kDeleteFriendEndpoint, 1, "");
  toasts_->closeAll();
  auto rows = conversationsServer_->conversations();
  // The friend is at position 1 in the order set by SetUp(). Removing it leaves the group first,
  // so a reloaded list gives the group as the chat to open.
  rows.erase(rows.begin() + 1);
  conversationsServer_->setConversations(rows);
  opened_.clear();
  run(chat::deleteOrLeaveChat(*container_, kFriend, proto::CT_P2P));
  EXPECT_EQ(lastJson(*service_, standin::kDeleteFriendEndpoint),
            (nlohmann::json{{"chatId", kFriend}, {"chatType", 1}}));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{chat::kDeleted});
  EXPECT_TRUE(messages->state().empty());
  // The change of chat may come after the action's task has ended, so the test waits for it
  // instead of reading the current chat once.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    auto open = conversations::currentChat(*container_);
    return open && open->chatId == kGroup;
  }));
  EXPECT_FALSE(service_->requestsTo(standin::kAddressBookPath).empty());
}

// Calls the contacts request directly, without the chat action around it. The function gives the
// raw body for the caller to parse, and an empty string when the request fails, so callers have to
// check for empty before parsing.
TEST_F(InfoActionsTest, DeleteFriendSendsTheChatAndGivesNothingAfterAFailure) {
  actions_->setOffline(standin::kDeleteFriendEndpoint, true);
  EXPECT_EQ(run(contacts::deleteFriend("300001", proto::CT_BOT)), "");
  actions_->setOffline(standin::kDeleteFriendEndpoint, false);
  // The id belongs to none of the fixture's records; the request is made from the two arguments
  // alone, with CT_BOT sent as 3.
  const std::string body = run(contacts::deleteFriend("300001", proto::CT_BOT));
  EXPECT_EQ(nlohmann::json::parse(body)["code"], 1);
  EXPECT_EQ(lastJson(*service_, standin::kDeleteFriendEndpoint),
            (nlohmann::json{{"chatId", "300001"}, {"chatType", 3}}));
  EXPECT_EQ(actions_->deletedChats(), (std::set<std::string>{"300001"}));
}

// One action serves both directions and takes its direction from the loaded record: isStop 1 sends
// 0, and isStop 0 sends 1. The record therefore has to be loaded before the call.
TEST_F(InfoActionsTest, RestoringAStoppedBotSendsZero) {
  proto::Bot bot;
  bot.set_botid(kBot);
  bot.set_botname("智能助手");
  bot.set_createby(chattest::kMyUserId);
  bot.set_isstop(1);
  // This replaces the running bot from putRecords() and must come before load(), which copies the
  // stopped state into the container.
  info_->putBot(bot);
  load(kBot, proto::CT_BOT);
  ASSERT_EQ(info(kBot).isStop, 1);
  run(chat::stopOrRestoreBot(*container_, kBot));
  proto::BotStopRequest sent;
  // The body is parsed explicitly, since 0 is also the default of an empty message; the bot id
  // below confirms that a real request was read.
  ASSERT_TRUE(sent.ParseFromString(service_->requestsTo(standin::kStopBotEndpoint).back().body));
  EXPECT_EQ(sent.botid(), kBot);
  EXPECT_EQ(sent.isstop(), 0);
  EXPECT_EQ(info(kBot).isStop, 0);
}

// Other parts of the program learn of the dismissal through the event bus, so the event may be
// sent only once the service has agreed.
TEST_F(InfoActionsTest, DismissingFiresTheAcceptedApplyEventOnlyWhenAccepted) {
  load(kGroup, proto::CT_GROUP);
  std::vector<std::string> events;
  // The subscription is held in sub for the whole test, and events is declared before it so that
  // it outlives the handler writing to it.
  auto sub = core::eventBus().on<core::AppEvent>(
      [&](const core::AppEvent& e) { events.push_back(e.type); });
  actions_->refuse(standin::kDismissEndpoint, 3, "不能解散");
  run(chat::dismissOwnGroup(*container_, kGroup));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"不能解散"});
  actions_->refuse(standin::kDismissEndpoint, 1, "");
  run(chat::dismissOwnGroup(*container_, kGroup));
  // Exactly one event over both attempts: the refused one added nothing, and the accepted one did
  // not repeat it.
  EXPECT_EQ(events, std::vector<std::string>{"agree_invite_apply"});
  proto::GroupInfoRequest sent;
  ASSERT_TRUE(sent.ParseFromString(service_->requestsTo(standin::kDismissEndpoint).back().body));
  EXPECT_EQ(sent.groupid(), kGroup);
}

}  // namespace
