// The row menu: its titles, pinning, muting and deleting, and the failures of each.
#include "tests/features/conversations/views/views_test_env.h"

namespace viewstest {
namespace {

using Answer = PinsStandin::Answer;

// Every test starts from the same three chats and steers the server's answers through pins_. The
// first chat opens by itself when the list is shown, so 100001 is the open one until a test clicks
// another row.
class RowMenuTest : public ViewsTest {
 protected:
  // One chat of each type: 200001 is muted from the start, the other two are not, and 300001 has
  // nothing unread.
  std::vector<ConversationEntry> chats() {
    return {chat("100001", proto::CT_P2P, "张三", "早", 2),
            chat("200001", proto::CT_GROUP, "产品组", "开会", 3, /*noNotify=*/1),
            chat("300001", proto::CT_BOT, "天气助手", "晴", 0)};
  }
};

TEST_F(RowMenuTest, TitlesFollowThePinAndTheMute) {
  // Only 200001 is both pinned and muted, so its first two titles must offer the way back while
  // 100001 offers the way in; the delete title is the same for both.
  show(chats(), {pinEntry(1, "200001", proto::CT_GROUP)});
  EXPECT_EQ(menuTitles(row("200001")),
            (std::vector<std::string>{"取消置顶", "允许消息通知", "删除会话"}));
  EXPECT_EQ(menuTitles(row("100001")),
            (std::vector<std::string>{"置顶", "消息免打扰", "删除会话"}));
}

TEST_F(RowMenuTest, MuteChangesLocalStateOnlyWhenTheServerAccepts) {
  struct Case {
    Answer answer;
    std::string msg;
    std::string toast;  // "" = none
  };
  // A refusal shows the server's own message; with an empty message it falls back to the same text
  // as a failed request.
  const std::vector<Case> cases = {{Answer::accept, "", ""},
                                   {Answer::refuse, "操作太频繁", "操作太频繁"},
                                   {Answer::refuse, "", "网络错误"},
                                   {Answer::fail, "", "网络错误"}};
  show(chats());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toast);
    // Two cases in a row expect the same toast, so one left over from the round before would end
    // the wait below at once.
    overlay_->closeAll();
    chatInfoChanges_.clear();
    pins_->answerNoNotify(c.answer, c.msg);
    const std::size_t loads = requestsTo("v1/conversation/list");
    // The value is read afresh each round because an accepted change carries over to the next: a
    // chat at 0 is muted and sends 1, a chat at 1 is unmuted and sends 0, and the menu title to
    // pick follows from it.
    const int before = list().findRow("100001")->noNotify;
    const int wanted = before == 1 ? 0 : 1;
    choose(row("100001"), before == 1 ? "允许消息通知" : "消息免打扰");
    // Success is silent, so its sign is the recorded change; a refusal or failure is awaited
    // through its toast.
    ASSERT_TRUE(
        waitFor([&] { return c.toast.empty() ? !chatInfoChanges_.empty() : toasted(c.toast); }));
    // The reload runs whatever the answer.
    ASSERT_TRUE(waitFor([&] { return requestsTo("v1/conversation/list") > loads; }));
    const auto sent =
        nlohmann::json::parse(service_->requestsTo("v1/friend/no-notify").back().body);
    EXPECT_EQ(sent, (nlohmann::json{{"chatId", "100001"}, {"noNotify", wanted}}));
    if (c.toast.empty()) {
      EXPECT_EQ(chatInfoChanges_,
                std::vector<std::string>{"noNotify 100001 " + std::to_string(wanted)});
      EXPECT_EQ(list().findRow("100001")->noNotify, wanted);
      EXPECT_TRUE(overlay_->toastTexts().empty());
    } else {
      // Without acceptance nobody is told of a change, and both the list's record and the row's
      // bell keep the earlier value.
      EXPECT_TRUE(chatInfoChanges_.empty());
      EXPECT_EQ(list().findRow("100001")->noNotify, before);
      EXPECT_EQ(row("100001").muteMark().muted(), before == 1);
    }
  }
}

TEST_F(RowMenuTest, PinChangesReloadAndToastWhenRefused) {
  struct Case {
    Answer answer;
    std::string msg;
    std::string toast;
  };
  // The accepted case comes last: the earlier rounds need a chat that is still unpinned, both for
  // the 置顶 title and for the check that no strip exists.
  const std::vector<Case> cases = {{Answer::refuse, "置顶数量已达上限", "置顶数量已达上限"},
                                   {Answer::fail, "", "网络错误"},
                                   {Answer::accept, "", ""}};
  show(chats());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toast);
    overlay_->closeAll();
    chatInfoChanges_.clear();
    pins_->answerPinChanges(c.answer, c.msg);
    // Requests add up over the rounds, so each round compares with the counts taken just before
    // its click.
    const std::size_t pinLoads = requestsTo("v1/sticky/list");
    const std::size_t listLoads = requestsTo("v1/conversation/list");
    choose(row("300001"), "置顶");
    // Both the pins and the conversations are asked for again after any answer, even a refusal.
    ASSERT_TRUE(waitFor([&] {
      return requestsTo("v1/sticky/list") > pinLoads &&
             requestsTo("v1/conversation/list") > listLoads;
    }));
    const auto sent = nlohmann::json::parse(service_->requestsTo("v1/sticky/add").back().body);
    EXPECT_EQ(sent, (nlohmann::json{{"chatId", "300001"}, {"chatType", proto::CT_BOT}}));
    if (c.toast.empty()) {
      // A counted request does not mean its answer has been applied, so the new pin itself is
      // awaited before the menu is read.
      ASSERT_TRUE(waitFor([&] { return pin("300001") != nullptr; }));
      EXPECT_EQ(chatInfoChanges_, std::vector<std::string>{"sticky 300001 1"});
      EXPECT_EQ(menuTitles(row("300001")).front(), "取消置顶");
    } else {
      EXPECT_TRUE(waitFor([&] { return toasted(c.toast); }));
      EXPECT_TRUE(chatInfoChanges_.empty());
      EXPECT_EQ(view_->strip(), nullptr);
    }
  }

  // And back: unpinning from the row sets the information's switch off.
  chatInfoChanges_.clear();
  choose(row("300001"), "取消置顶");
  ASSERT_TRUE(waitFor([&] { return view_->strip() == nullptr; }));
  EXPECT_EQ(chatInfoChanges_, std::vector<std::string>{"sticky 300001 0"});
}

TEST_F(RowMenuTest, DeletingTheOpenChatOpensTheFirstRemainingOne) {
  show(chats());
  // 100001 is open at first; without this click the deletion would hit a closed chat and no other
  // would have to open.
  leftClick(row("200001"));
  ASSERT_EQ(openChatId(), "200001");
  choose(row("200001"), "删除会话");
  ASSERT_TRUE(waitFor([&] { return list().findRow("200001") == nullptr; }));
  // With 200001 gone the list holds 100001 and 300001, and the first of them takes over.
  ASSERT_TRUE(waitFor([&] { return openChatId() == "100001"; }));
  EXPECT_EQ(view_->rowFor("200001"), nullptr);
  EXPECT_EQ(nlohmann::json::parse(service_->requestsTo("v1/conversation/remove").back().body),
            (nlohmann::json{{"chatId", "200001"}}));
}

TEST_F(RowMenuTest, AFailedDeleteKeepsTheRowAndReloadsNothing) {
  show(chats());
  pins_->answerRemove(Answer::fail);
  // Showing the chats has already loaded the list, so the check below is for an unchanged count,
  // not for zero.
  const std::size_t loads = requestsTo("v1/conversation/list");
  choose(row("300001"), "删除会话");
  ASSERT_TRUE(waitFor([&] { return requestsTo("v1/conversation/remove") == 1; }));
  testsupport::drainLoop();
  EXPECT_NE(list().findRow("300001"), nullptr);
  EXPECT_EQ(requestsTo("v1/conversation/list"), loads);
  EXPECT_EQ(openChatId(), "100001");
}

}  // namespace
}  // namespace viewstest
