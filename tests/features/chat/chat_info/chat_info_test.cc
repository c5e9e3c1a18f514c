// The chat information record: its defaults, how each answer fills it, what a refused or
// failed load leaves, and the role tests and local changes the pages use.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "core/async/completer.h"
#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/models/shared_requests.h"
#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "core/proto/user.pb.h"
#include "features/contacts/user_lookup.h"
#include "tests/features/chat/chat_info/chat_info_test_env.h"

namespace {

using chat::ChatInfo;
using chattest::ChatServiceTest;
using standin::InfoKind;

// One row of a field table: the name printed on a mismatch, a reader that turns the field into
// text, and the text it must give. Comparing as text lets numbers, flags, enums and optionals
// stand in one table, so the expected value of a flag is "0" or "1" and that of an enum is its
// number.
struct FieldCase {
  const char* field;
  std::function<std::string(const ChatInfo&)> read;
  std::string expected;
};

// The checks are non-fatal, so one wrong field does not hide those after it; the field name is
// what tells the failures apart.
void expectFields(const ChatInfo& info, const std::vector<FieldCase>& cases) {
  for (const auto& c : cases) EXPECT_EQ(c.read(info), c.expected) << c.field;
}

// The 64-bit parameter lets bools and the chat type convert on their way in: a false `loading`
// reads "0", and a group's `chatType` reads "2".
std::string str(std::int64_t v) { return std::to_string(v); }
// Keeps an unset optional apart from one that holds zero: the first gives "absent", the second
// "0". The tables rely on this, for instance where `isRecommend` must be present with 0 while
// `botId` must be missing.
template <class T>
std::string opt(const std::optional<T>& v) {
  if (!v) return "absent";
  // The choice has to be made at compile time, because `std::to_string` has no overload for a
  // string and the other branch would not compile for one.
  if constexpr (std::is_same_v<T, std::string>) {
    return *v;
  } else {
    return std::to_string(*v);
  }
}

// The values set here are neither empty nor zero, so a field the conversion fails to copy reads as
// a default and misses its expected text.
proto::User2 peer() {
  proto::User2 u;
  u.set_userid("u42");
  u.set_nickname("林小雨");
  u.set_avatarurl("https://img/u42.png");
  u.add_medals()->set_name("内测用户");
  u.set_registertimetext("2022-03-01");
  u.set_nonotify(1);
  u.set_blacklist(1);
  u.set_banid(3);
  u.set_banendtime(1700000000);
  u.set_banreason("广告");
  u.set_onlineday(200);
  u.set_continuousonlineday(9);
  u.set_isvip(1);
  u.set_issticky(1);
  u.mutable_remarks()->set_name("小雨");
  u.mutable_remarks()->set_phone("13900001111");
  // A JSON text kept as one string. The test expects the same characters back, so the record must
  // not parse or reformat it.
  u.mutable_remarks()->set_other(R"([{"key":"公司","value":"栎桥"}])");
  u.mutable_attr()->set_introduction("喜欢跑步");
  u.set_country("新加坡");
  u.set_vipstatus(5);  // not kept
  return u;
}

proto::Bot bot() {
  proto::Bot b;
  b.set_botid("other-id");  // the record keeps the chat id, not this
  b.set_botname("天气助手");
  b.set_botavatar("https://img/bot.png");
  b.set_botdescription("查天气");
  b.set_createby("u-creator");
  b.set_headcount(1500);
  // A fresh record has `private_` at 1, so 0 is the value that shows the answer was really copied;
  // `group()` does the same.
  b.set_private_(0);
  b.set_isstop(1);
  b.set_alwaysagree(1);
  b.set_type(proto::BOT_TYPE_NOTICE);
  b.set_nonotify(1);
  b.set_delflag(1);
  b.set_grouplimit(1);
  b.set_isbigmodel(1);
  return b;
}

proto::Group group() {
  proto::Group g;
  g.set_groupid("g7");
  g.set_name("产品讨论组");
  g.set_avatarurl("https://img/g7.png");
  g.set_introduction("聊产品");
  g.set_headcount(34);
  // Creator and master get different ids, so that mixing up `createBy` and `masterId` cannot pass.
  g.set_createby("u-founder");
  g.set_masterid("u-owner");
  g.set_mylevel(2);
  g.add_admins("u1");
  g.add_admins("u2");
  g.set_category("工作");
  g.set_categoryid(12);
  g.set_private_(0);
  g.set_baid(88);
  g.set_baname("产品吧");
  // A negative value shows that the sign survives, and it differs both from 0 and from an absent
  // `gag`.
  g.set_gag(-1);
  g.set_isgagging(1);
  g.set_msgtypelimit("4,6");
  g.set_mygroupnickname("老王");
  g.set_keyword("口令");
  g.set_autodeletemessage(7);
  g.set_stopmemberuploadgroupfile(1);
  // The plain tags are filled beside the tag groups. The group test expects exactly one entry in
  // `tagGroups`, so a conversion that merged the two lists would fail there.
  g.add_tags("不保留");
  auto* tag = g.add_taggroups();
  tag->set_tag("核心成员");
  tag->set_color("#22C55E");
  return g;
}

// Adds the ways of waiting for a load. The task of a one-to-one load ends with its answer, so
// `load` is enough for it; the task of a group or bot load ends earlier, so those tests use
// `loadAndWait` when a publish is due and `settle` or a toast when none is.
class ChatInfoTest : public ChatServiceTest {
 protected:
  // Blocks until the load's task ends and rethrows what the task threw, which is what lets tests
  // wrap this call in `EXPECT_THROW`.
  void load(const std::string& chatId, proto::ChatType type) {
    core::blockOn(notifier(chatId)->loadChatInfo(type));
  }
  // Starts a group or bot load and waits until its answer is in.
  void loadAndWait(const std::string& chatId, proto::ChatType type) {
    // The count so far is the baseline: a chat that has published twice is waited on until it
    // reaches three. Counting is switched on ahead of the load so that its publish cannot be
    // missed.
    const int before = publishes_[chatId];
    countPublishes(chatId);
    load(chatId, type);
    ASSERT_TRUE(waitForPublishes(chatId, before + 1));
  }
  // Runs the loop until the stand-in answered `n` requests of that kind and the loop went
  // quiet, for loads that publish nothing.
  void settle(InfoKind kind, std::size_t n) {
    // `n` is the total for that kind since the test began, not the number of new requests. After
    // one `loadAndWait`, the next load is therefore settled with 2 and the one after with 3.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return info_->requestedIds(kind).size() >= n; }));
    // The condition never holds, so the loop runs for the whole 200 ms and the result is ignored.
    // That gives an unwanted publish or toast time to appear before the caller checks that there
    // was none.
    testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(200));
  }
};

TEST_F(ChatInfoTest, ANeverLoadedChatHoldsTheDefaults) {
  const ChatInfo& fresh = info("c1");
  EXPECT_EQ(fresh.chatId, "c1");
  // `loading` is true although no load was started: it says that no answer has come in yet, not
  // that a request is on its way.
  EXPECT_TRUE(fresh.loading);
  EXPECT_EQ(fresh.chatType, proto::CT_UNKNOWN);
  EXPECT_EQ(fresh.private_, 1);
  // These are tests for presence, not for value: an optional number such as `gag` would count as
  // set even if it held 0.
  EXPECT_FALSE(fresh.medals || fresh.category || fresh.botId || fresh.botType || fresh.baId ||
               fresh.gag || fresh.isGagging || fresh.baName || fresh.registerTimeText ||
               fresh.isRecommend);

  // Resetting a filled record leaves nothing of it.
  ChatInfo filled = chat::chatInfoFromGroup("g7", group());
  // Before the reset the record has two admins, one tag group, `gag` -1, level 2 and `private_` 0,
  // so a reset that skipped one of these would be caught by the checks below.
  chat::resetChatInfo(filled, "c2");
  EXPECT_EQ(filled.chatId, "c2");
  EXPECT_TRUE(filled.loading);
  EXPECT_EQ(filled.private_, 1);
  EXPECT_TRUE(filled.admins.empty() && filled.tagGroups.empty() && !filled.gag);
  EXPECT_EQ(filled.myLevel, 0);
  EXPECT_EQ(filled.name, "");
}

TEST_F(ChatInfoTest, TheOneToOneAnswerFillsThePeersRecord) {
  info_->putUser(peer());
  load("u42", proto::CT_P2P);  // waited for: the record is in when the load completes
  const ChatInfo& i = info("u42");
  // The user answer carries no creator, so `createBy` must be the peer's own id, u42. It has
  // nothing for `private_`, `headcount` or `botId` either, and those must keep their defaults of
  // 1, 0 and absent.
  expectFields(
      i, {
             {"loading", [](auto& x) { return str(x.loading); }, "0"},
             {"chatType", [](auto& x) { return str(x.chatType); }, "1"},
             {"name", [](auto& x) { return x.name; }, "林小雨"},
             {"createBy is the peer", [](auto& x) { return x.createBy; }, "u42"},
             {"introduction", [](auto& x) { return x.introduction; }, "喜欢跑步"},
             {"remarkName", [](auto& x) { return x.remarkName; }, "小雨"},
             {"remarkPhone", [](auto& x) { return x.remarkPhone; }, "13900001111"},
             {"remarkOther", [](auto& x) { return x.remarkOther; },
              R"([{"key":"公司","value":"栎桥"}])"},
             {"registerTimeText", [](auto& x) { return opt(x.registerTimeText); }, "2022-03-01"},
             {"blackList", [](auto& x) { return str(x.blackList); }, "1"},
             {"banEndTime", [](auto& x) { return str(x.banEndTime); }, "1700000000"},
             {"banReason", [](auto& x) { return x.banReason; }, "广告"},
             {"onLineDay", [](auto& x) { return str(x.onLineDay); }, "200"},
             {"continuousOnLineDay", [](auto& x) { return str(x.continuousOnLineDay); }, "9"},
             {"country", [](auto& x) { return x.country; }, "新加坡"},
             {"isSticky", [](auto& x) { return str(x.isSticky); }, "1"},
             {"private left at 1", [](auto& x) { return str(x.private_); }, "1"},
             {"botId absent", [](auto& x) { return opt(x.botId); }, "absent"},
             {"headcount left", [](auto& x) { return str(x.headcount); }, "0"},
         });
  // Fatal checks, because the lines after them dereference the medals and index the first one.
  ASSERT_TRUE(i.medals);
  ASSERT_EQ(i.medals->size(), 1u);
  EXPECT_EQ((*i.medals)[0].name(), "内测用户");
  // Comparing the whole list also proves that a single load made a single request.
  EXPECT_EQ(info_->requestedIds(InfoKind::user), std::vector<std::string>{"u42"});
}

TEST_F(ChatInfoTest, TheBotAnswerKeepsTheChatIdAsBotIdAndTheStopAndDeleteFlags) {
  info_->putBot([] {
    auto b = bot();
    b.set_botid("b9");
    return b;
  }());
  loadAndWait("b9", proto::CT_BOT);
  // Besides the copied fields, the table holds two that a bot answer must leave alone: `myLevel`
  // stays 0 and the medals stay absent.
  expectFields(info("b9"),
               {
                   {"loading", [](auto& x) { return str(x.loading); }, "0"},
                   {"chatType", [](auto& x) { return str(x.chatType); }, "3"},
                   {"botId", [](auto& x) { return opt(x.botId); }, "b9"},
                   {"botType", [](auto& x) { return opt(x.botType); }, "1"},
                   {"name", [](auto& x) { return x.name; }, "天气助手"},
                   {"avatarUrl", [](auto& x) { return x.avatarUrl; }, "https://img/bot.png"},
                   {"introduction", [](auto& x) { return x.introduction; }, "查天气"},
                   {"createBy", [](auto& x) { return x.createBy; }, "u-creator"},
                   {"headcount", [](auto& x) { return str(x.headcount); }, "1500"},
                   {"private", [](auto& x) { return str(x.private_); }, "0"},
                   {"isStop", [](auto& x) { return str(x.isStop); }, "1"},
                   {"delFlag", [](auto& x) { return str(x.delFlag); }, "1"},
                   {"groupLimit", [](auto& x) { return str(x.groupLimit); }, "1"},
                   {"isBigModel", [](auto& x) { return str(x.isBigModel); }, "1"},
                   {"noNotify", [](auto& x) { return str(x.noNotify); }, "1"},
                   {"myLevel left", [](auto& x) { return str(x.myLevel); }, "0"},
                   {"medals absent",
                    [](auto& x) { return std::string(x.medals ? "set" : "absent"); }, "absent"},
               });
  // The chat id, even when the answer names the bot otherwise.
  EXPECT_EQ(chat::chatInfoFromBot("b9", bot()).botId, "b9");
}

TEST_F(ChatInfoTest, TheGroupAnswerFillsLevelsAdminsAndTags) {
  info_->putGroup(group());
  loadAndWait("g7", proto::CT_GROUP);
  const ChatInfo& i = info("g7");
  // `group()` never sets the recommend flag, yet `isRecommend` is expected as "0" and not
  // "absent": a loaded group has a known value where a fresh record has none.
  expectFields(i, {
                      {"loading", [](auto& x) { return str(x.loading); }, "0"},
                      {"chatType", [](auto& x) { return str(x.chatType); }, "2"},
                      {"myLevel", [](auto& x) { return str(x.myLevel); }, "2"},
                      {"createBy", [](auto& x) { return x.createBy; }, "u-founder"},
                      {"masterId", [](auto& x) { return x.masterId; }, "u-owner"},
                      {"gag", [](auto& x) { return opt(x.gag); }, "-1"},
                      {"isGagging", [](auto& x) { return opt(x.isGagging); }, "1"},
                      {"msgTypeLimit", [](auto& x) { return x.msgTypeLimit; }, "4,6"},
                      {"baId", [](auto& x) { return opt(x.baId); }, "88"},
                      {"baName", [](auto& x) { return opt(x.baName); }, "产品吧"},
                      {"category", [](auto& x) { return opt(x.category); }, "工作"},
                      {"categoryId", [](auto& x) { return str(x.categoryId); }, "12"},
                      {"isRecommend", [](auto& x) { return opt(x.isRecommend); }, "0"},
                      {"private", [](auto& x) { return str(x.private_); }, "0"},
                      {"myGroupNickname", [](auto& x) { return x.myGroupNickname; }, "老王"},
                      {"keyword", [](auto& x) { return x.keyword; }, "口令"},
                      {"autoDeleteMessage", [](auto& x) { return str(x.autoDeleteMessage); }, "7"},
                      {"stopMemberUploadGroupFile",
                       [](auto& x) { return str(x.stopMemberUploadGroupFile); }, "1"},
                      {"botId absent", [](auto& x) { return opt(x.botId); }, "absent"},
                  });
  // Compares the order as well as the ids, so the admins must stay in the order of the answer.
  EXPECT_EQ(i.admins, (std::vector<std::string>{"u1", "u2"}));
  ASSERT_EQ(i.tagGroups.size(), 1u);
  EXPECT_EQ(i.tagGroups[0].tag(), "核心成员");
  EXPECT_EQ(i.tagGroups[0].color(), "#22C55E");
}

TEST_F(ChatInfoTest, AFailedOneToOneLoadRaisesToTheWaiterAndPublishesNothing) {
  info_->putUser(peer());
  load("u42", proto::CT_P2P);
  // Counting starts after the successful load, so the 0 expected at the end covers just the two
  // loads that follow.
  countPublishes("u42");

  info_->setOffline(InfoKind::user, true);
  EXPECT_THROW(load("u42", proto::CT_P2P), core::RequestFailed);
  // A refusing answer is no failure, and publishes nothing either.
  info_->setOffline(InfoKind::user, false);
  // The service is back online before it is told to refuse; otherwise the load would fail on the
  // network again and the refusal would go untested.
  info_->setRefusal(InfoKind::user, proto::CS_USER_NOT_FOUND, "用户不存在");
  EXPECT_NO_THROW(load("u42", proto::CT_P2P));

  EXPECT_EQ(publishes_["u42"], 0);
  EXPECT_EQ(info("u42").name, "林小雨");  // the earlier success stays
  // A reload that brings no record must not put `loading` back to true, since the earlier answer
  // is still on show.
  EXPECT_FALSE(info("u42").loading);
  EXPECT_TRUE(toastTexts().empty());
}

TEST_F(ChatInfoTest, AnEmptyOneToOneChatIdPublishesTheDefaultsWithoutARequest) {
  countPublishes("");
  load("", proto::CT_P2P);
  EXPECT_EQ(publishes_[""], 1);
  EXPECT_EQ(info("").chatId, "");
  // The load has completed and published, but with no answer behind it the record still counts as
  // loading.
  EXPECT_TRUE(info("").loading);
  EXPECT_EQ(requestsTo(standin::kUserInfoPath), 0u);
}

TEST_F(ChatInfoTest, ARefusedOrFailedGroupLoadToastsAndKeepsTheRecord) {
  // The toasts are half of what this test checks, so without an overlay it is skipped rather than
  // failed.
  if (!toasts_) GTEST_SKIP() << "no display for the toast overlay";
  info_->putGroup(group());
  loadAndWait("g7", proto::CT_GROUP);

  info_->setRefusal(InfoKind::group, proto::CS_GROUP_NOT_FOUND, "群聊已解散");
  load("g7", proto::CT_GROUP);
  // The load has already returned by now, before its answer, so the toast has to be waited for.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"群聊已解散"});

  // The first toast must be gone before the second load; otherwise the wait below would be
  // satisfied at once and the old text compared.
  toasts_->closeAll();
  info_->setOffline(InfoKind::group, true);
  load("g7", proto::CT_GROUP);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"网络错误"});

  // The one publish is that of the successful load at the top; neither the refusal nor the failure
  // added another.
  EXPECT_EQ(publishes_["g7"], 1);
  EXPECT_EQ(info("g7").name, "产品讨论组");
  EXPECT_EQ(info("g7").myLevel, 2);
}

TEST_F(ChatInfoTest, ARefusedOrFailedBotLoadShowsNothingAndKeepsTheRecord) {
  auto b = bot();
  b.set_botid("b9");
  info_->putBot(b);
  loadAndWait("b9", proto::CT_BOT);

  info_->setRefusal(InfoKind::bot, proto::CS_BOT_NOT_FOUND, "机器人不存在");
  EXPECT_NO_THROW(load("b9", proto::CT_BOT));
  // 2 counts the successful load as well; the refused one is the second request and the offline
  // one below the third.
  settle(InfoKind::bot, 2);
  info_->setOffline(InfoKind::bot, true);
  EXPECT_NO_THROW(load("b9", proto::CT_BOT));
  settle(InfoKind::bot, 3);

  // Still the single publish of the first load, checked after `settle` has given both later
  // outcomes time to arrive.
  EXPECT_EQ(publishes_["b9"], 1);
  EXPECT_EQ(info("b9").name, "天气助手");
  EXPECT_TRUE(toastTexts().empty());
}

TEST_F(ChatInfoTest, GroupAndBotLoadsReturnBeforeTheirAnswer) {
  info_->putGroup(group());
  info_->setDelay(InfoKind::group, std::chrono::milliseconds(300));
  load("g7", proto::CT_GROUP);
  EXPECT_TRUE(info("g7").loading);
  // Starting to count after the load is early enough here, because the answer is held back for 300
  // ms.
  countPublishes("g7");
  ASSERT_TRUE(waitForPublishes("g7", 1));
  EXPECT_FALSE(info("g7").loading);
}

TEST_F(ChatInfoTest, AnUnknownChatTypeLoadsNothing) {
  countPublishes("x");
  load("x", proto::CT_UNKNOWN);
  // Runs whatever the call may have queued, so that the checks below do not pass merely because a
  // request had not started yet.
  testsupport::drainLoop();
  EXPECT_TRUE(service_->requests().empty());
  EXPECT_EQ(publishes_["x"], 0);
}

TEST_F(ChatInfoTest, ADiscardedRecordFailsItsWaiterInsteadOfResumingIntoIt) {
  info_->putUser(peer());
  info_->setDelay(InfoKind::user, std::chrono::milliseconds(200));
  // Launched rather than blocked on, so that the record can be discarded while the answer is still
  // 200 ms away.
  auto waiting = core::launch(notifier("u42")->loadChatInfo(proto::CT_P2P));
  container_->discard(chat::chatInfoProvider);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return waiting.done(); }));
  // The waiter has to end with an error: the record it would have resumed into is gone, and
  // without the error it would wait for ever.
  EXPECT_THROW(waiting.get(), core::BrokenPromise);
}

// A burst of pushes into chats whose names are not known yet asked once per push; the
// requests piled up in the HTTP queue faster than it drained.
TEST_F(ChatInfoTest, PushLoadsOfAChatShareTheRequestOnItsWay) {
  core::ScopedManualClock clock;  // how long an outcome is kept
  info_->putGroup(group());
  info_->putUser(peer());
  // The delays keep both requests open while the loop below makes its six calls, so the later
  // calls find one to join.
  info_->setDelay(InfoKind::group, std::chrono::milliseconds(100));
  info_->setDelay(InfoKind::user, std::chrono::milliseconds(100));
  countPublishes("g7");
  std::vector<core::LaunchedTask<void>> waiters;
  // Group and one-to-one calls alternate, so the even entries of `waiters` belong to g7 and the
  // odd ones to u42; the check on `waiters[1]` depends on that.
  for (int i = 0; i < 3; ++i) {
    waiters.push_back(core::launch(notifier("g7")->loadMissingChatInfo(proto::CT_GROUP)));
    waiters.push_back(core::launch(notifier("u42")->loadMissingChatInfo(proto::CT_P2P)));
  }
  EXPECT_FALSE(waiters[1].done());  // a one-to-one caller waits for the shared answer
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    return std::all_of(waiters.begin(), waiters.end(), [](auto& w) { return w.done(); });
  }));
  EXPECT_EQ(info("u42").name, "林小雨");
  // A finished group waiter does not mean the answer is in, so the publish is awaited separately
  // before requests are counted.
  ASSERT_TRUE(waitForPublishes("g7", 1));
  // Three calls for each chat, one request for each.
  EXPECT_EQ(requestsTo(standin::kGroupInfoPath), 1u);
  EXPECT_EQ(requestsTo(standin::kUserInfoPath), 1u);

  // Once its outcome is old enough, the next call asks again; a failure reaches every
  // waiter, and later calls meanwhile hear it again without a request.
  clock.advance(contacts::kUserLookupReuse);
  info_->setOffline(InfoKind::user, true);
  auto first = core::launch(notifier("u42")->loadMissingChatInfo(proto::CT_P2P));
  auto second = core::launch(notifier("u42")->loadMissingChatInfo(proto::CT_P2P));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return first.done() && second.done(); }));
  EXPECT_THROW(first.get(), core::RequestFailed);
  EXPECT_THROW(second.get(), core::RequestFailed);
  // One request from the burst above and one shared by the two failed calls.
  EXPECT_EQ(requestsTo(standin::kUserInfoPath), 2u);
  // With the service reachable again, the error below can come only from the kept outcome, and the
  // unchanged count of 2 confirms that nothing was sent.
  info_->setOffline(InfoKind::user, false);
  EXPECT_THROW(core::blockOn(notifier("u42")->loadMissingChatInfo(proto::CT_P2P)),
               core::RequestFailed);
  EXPECT_EQ(requestsTo(standin::kUserInfoPath), 2u);
  // Past the reuse time the kept failure no longer counts: the call asks again, succeeds, and
  // brings the count to 3.
  clock.advance(contacts::kUserLookupReuse);
  core::blockOn(notifier("u42")->loadMissingChatInfo(proto::CT_P2P));
  EXPECT_EQ(requestsTo(standin::kUserInfoPath), 3u);
}

TEST_F(ChatInfoTest, UpdatesAndTheLocalSettersPublishACopyForTheSameChat) {
  countPublishes("g7");
  // Built under another chat's id on purpose: the update must take over the contents but leave the
  // record's own id, g7, in place.
  ChatInfo changed = chat::chatInfoFromGroup("somewhere-else", group());
  changed.noNotify = 1;
  chat::updateChatInfo(*notifier("g7"), changed);
  EXPECT_EQ(publishes_["g7"], 1);
  EXPECT_EQ(info("g7").chatId, "g7");
  EXPECT_EQ(info("g7").noNotify, 1);
  EXPECT_EQ(info("g7").admins, changed.admins);

  chat::setChatInfoName(*container_, "g7", "新群名");
  chat::setChatInfoAvatar(*container_, "g7", "https://img/new.png");
  chat::setChatInfoNoNotify(*container_, "g7", 0);
  chat::setChatInfoSticky(*container_, "g7", 1);
  // One publish from the update and one from each of the four setters.
  EXPECT_EQ(publishes_["g7"], 5);
  const ChatInfo& i = info("g7");
  EXPECT_EQ(i.name, "新群名");
  EXPECT_EQ(i.avatarUrl, "https://img/new.png");
  EXPECT_EQ(i.noNotify, 0);
  EXPECT_EQ(i.isSticky, 1);
  EXPECT_EQ(i.myLevel, 2);  // the rest is kept
}

TEST(ChatRoles, OwnerAdministratorAndTheGroupAndBotPagesTests) {
  // The role tests compare a bot's creator with this global user, so it has to be set before the
  // cases run.
  core::currentUser.set_userid(chattest::kMyUserId);
  struct Case {
    const char* name;
    proto::ChatType type;
    int myLevel;
    std::string createBy;
    bool owner;  // isChatOwner and isGroupOwnerOrBotCreator
    bool admin;  // isGroupAdmin
    bool manage;  // isChatOwnerOrAdmin and canManageChat
  };
  // In a group the level alone decides: 100 is the owner, 2 an admin, and having created the group
  // gives a member nothing. For a bot the creator alone decides, so level 100 on someone else's
  // bot gives no rights. In a one-to-one chat neither counts. The owner is not also an admin,
  // which is why `manage` has its own column.
  const std::vector<Case> cases = {
      {"group owner", proto::CT_GROUP, 100, "", true, false, true},
      {"group admin", proto::CT_GROUP, 2, "", false, true, true},
      {"group member", proto::CT_GROUP, 0, chattest::kMyUserId, false, false, false},
      {"own bot", proto::CT_BOT, 0, chattest::kMyUserId, true, false, true},
      {"someone's bot", proto::CT_BOT, 2, "u-other", false, false, false},
      {"someone's bot at level 100", proto::CT_BOT, 100, "u-other", false, false, false},
      {"one-to-one", proto::CT_P2P, 100, chattest::kMyUserId, false, false, false},
      {"one-to-one at level 2", proto::CT_P2P, 2, "", false, false, false},
  };
  for (const auto& c : cases) {
    // A new record for each case, so nothing carries over and the three fields set here are the
    // sole difference between cases.
    ChatInfo i;
    i.chatType = c.type;
    i.myLevel = c.myLevel;
    i.createBy = c.createBy;
    EXPECT_EQ(chat::isChatOwner(i), c.owner) << c.name;
    // Shares the `owner` column with the line above: the two functions must agree in every case,
    // as must the two checked against `manage`.
    EXPECT_EQ(chat::isGroupOwnerOrBotCreator(i), c.owner) << c.name;
    EXPECT_EQ(chat::isGroupAdmin(i), c.admin) << c.name;
    EXPECT_EQ(chat::isChatOwnerOrAdmin(i), c.manage) << c.name;
    EXPECT_EQ(chat::canManageChat(i), c.manage) << c.name;
  }
}

}  // namespace
