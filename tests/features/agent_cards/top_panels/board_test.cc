// The bot board strip: what an answer leaves after pushes, which chats load boards, the
// forms of the view, the tabs, the content types, the raw copy and the age line.
#include <chrono>

#include "features/bots/bot_board.h"
#include "tests/features/agent_cards/top_panels/top_panels_env.h"
#include "ui/format/dates.h"
#include "ui/text/html_view.h"
#include "ui/text/markdown_view.h"

namespace toppanels {
namespace {

using Board = proto::BotBoardMessage;
using standin::boardOf;

Board groupBoard(const std::string& botId, const std::string& content,
                 proto::BotBoardContentType type = proto::BOT_BOARD_CONTENT_TYPE_TEXT,
                 std::int64_t sendTime = 0) {
  return boardOf(botId, "机器人" + botId, kGroup, proto::CT_GROUP, type, content, sendTime);
}

// Every board made here carries the same bot id, so in a bot chat two of them differ only in
// content.
Board botBoard(const std::string& content,
               proto::BotBoardContentType type = proto::BOT_BOARD_CONTENT_TYPE_TEXT) {
  return boardOf(kBot, "助手", "u-me", proto::CT_BOT, type, content, 0);
}

// Reduces boards to "id:content" so that one comparison covers which boards are left, which
// version of each, and their order.
std::vector<std::string> texts(const std::vector<Board>& boards) {
  std::vector<std::string> out;
  for (const auto& b : boards) out.push_back(b.botid() + ":" + b.content());
  return out;
}

TEST(BoardsAnswered, PushesMadeWhileTheRequestRanStayOnTopOfTheAnswer) {
  struct Case {
    const char* name;
    // `asked` is the list when the request went out, `now` the list when the answer arrives, and
    // `answer` what the server returned. The difference between the first two is what was pushed
    // in the meantime.
    std::vector<Board> asked, now, answer;
    bool botChat;
    std::vector<std::string> expected;
  };
  const Board a1 = groupBoard("a", "A1"), a2 = groupBoard("a", "A2"), b1 = groupBoard("b", "B1"),
              c1 = groupBoard("c", "C1"), d1 = groupBoard("d", "D1");
  // In "updated and added", a went from A1 to A2 while the request ran, so A2 beats the answer's
  // A1; b did not change and d is new in the answer; c was pushed and is missing from the answer,
  // so it goes to the end. In "withdrawn", b was removed meanwhile and stays away although the
  // answer still has it. A bot chat keeps one board at most: the pushed one if there was a push,
  // otherwise the first of the answer.
  const Case cases[] = {
      {"nothing pushed: the answer", {a1}, {a1}, {a2, d1}, false, {"a:A2", "d:D1"}},
      {"updated and added", {a1, b1}, {a2, b1, c1}, {a1, b1, d1}, false,
       {"a:A2", "b:B1", "d:D1", "c:C1"}},
      {"withdrawn", {a1, b1}, {a1}, {a1, b1}, false, {"a:A1"}},
      {"first board of an empty group", {}, {c1}, {a1}, false, {"a:A1", "c:C1"}},
      {"bot chat: the push wins", {botBoard("X1")}, {botBoard("X2")},
       {botBoard("X1"), botBoard("Y")}, true, {"b-1:X2"}},
      {"bot chat withdrawal", {botBoard("X1")}, {}, {botBoard("X1")}, true, {}},
      {"bot chat unchanged", {botBoard("X1")}, {botBoard("X1")}, {botBoard("X3")}, true,
       {"b-1:X3"}},
  };
  for (const Case& c : cases) {
    // The collapsed state and the index 2 are set so that the checks below can tell that merging
    // boards leaves the user's choices alone, even where fewer than three boards remain.
    app::BotBoardState now{c.now, false, 2, false};
    const app::BotBoardState next = bots::boardsAnswered(c.asked, now, c.answer, c.botChat);
    EXPECT_EQ(texts(next.boards), c.expected) << c.name;
    EXPECT_FALSE(next.expanded) << c.name;
    EXPECT_EQ(next.selectedIndex, 2) << c.name;
  }
}

TEST(BoardOperations, SelectHideAndShowKeepWhatTheyDoNotChange) {
  core::StateHolder<app::BotBoardState> holder(
      app::BotBoardState{{groupBoard("a", "A"), groupBoard("b", "B"), groupBoard("c", "C")},
                         true, 0, true});
  // The index is stored as given, even beyond the end, and is limited only when read: 5 with three
  // boards shows index 2.
  bots::selectBotBoard(holder, 5);
  EXPECT_EQ(holder.get().selectedIndex, 5);
  EXPECT_EQ(bots::shownBoardIndex(holder.get()), 2);  // beyond the list: the last board
  EXPECT_FALSE(holder.get().loading);
  bots::hideBotBoards(holder);
  EXPECT_FALSE(holder.get().expanded);
  EXPECT_EQ(holder.get().selectedIndex, 0);
  // Hiding has just reset the index to 0. Selecting 1 while hidden shows that opening the strip
  // again keeps the index and does not reset it.
  bots::selectBotBoard(holder, 1);
  bots::showBotBoards(holder);
  EXPECT_TRUE(holder.get().expanded);
  EXPECT_EQ(holder.get().selectedIndex, 1);
  EXPECT_EQ(holder.get().boards.size(), 3u);
}

using BoardViewTest = TopPanelsTest;

TEST_F(BoardViewTest, OnlyGroupAndBotChatsAskForBoards) {
  // The peer chat is given a board and, below, an input parameter, so an empty screen can only
  // come from the chat's type and not from a lack of data.
  boards_->setBoards(kPeer, {groupBoard("a", "A")});
  params(kPeer).applyLlmParamsBody(
      standin::jsonEnvelope({{"list", nlohmann::json::array({llmEntry("a", "甲", {inputParam("x", "X")})})}}));
  ASSERT_EQ(params(kPeer).state().llmParams.size(), 1u);
  open(kPeer, proto::CT_P2P);
  // Lets queued work run first; otherwise a request that is merely late would look like one that
  // was never made.
  testsupport::drainLoop();
  EXPECT_TRUE(boards_->asked().empty());
  EXPECT_EQ(boardView(), nullptr);
  EXPECT_EQ(llmPanel(), nullptr);
  closeWindow();

  open(kGroup, proto::CT_GROUP);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return boards_->asked().size() == 1; }));
  EXPECT_EQ(boards_->asked()[0], std::make_pair(std::string(kGroup), proto::CT_GROUP));
  closeWindow();
  open(kBot, proto::CT_BOT);
  // `asked()` keeps adding up over the windows opened in this test, so the bot chat's request is
  // the second entry.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return boards_->asked().size() == 2; }));
  EXPECT_EQ(boards_->asked()[1], std::make_pair(std::string(kBot), proto::CT_BOT));
}

TEST_F(BoardViewTest, AGroupWithoutBoardsShowsNeitherStripNorBar) {
  open(kGroup, proto::CT_GROUP);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return boards_->asked().size() == 1; }));
  testsupport::drainLoop();
  // Collapsing would normally leave the bar, so this covers the case where there is no board for a
  // bar to stand for.
  bots::hideBotBoards(boardHolder(kGroup));
  uitest::settle();
  EXPECT_EQ(boardView(), nullptr);  // hidden, in either place
  auto isView = [](Gtk::Widget& w) { return dynamic_cast<bots::BotBoardView*>(&w) != nullptr; };
  // The view must still exist in the body; without this check the search below would also pass if
  // it had never been created.
  ASSERT_NE(uitest::findWidget(*body_, isView), nullptr);
  EXPECT_EQ(uitest::findWidget(*body_,
                               [](Gtk::Widget& w) {
                                 auto* v = dynamic_cast<bots::BotBoardView*>(&w);
                                 return v && v->form() != bots::BotBoardView::Form::nothing;
                               }),
            nullptr);
}

TEST_F(BoardViewTest, ABoardPushedDuringADelayedLoadSurvivesTheAnswer) {
  boards_->setBoards(kGroup, {groupBoard("a", "A1")});
  // The delay leaves time for both pushes to land before the answer does.
  boards_->setDelay(std::chrono::milliseconds(1500));
  open(kGroup, proto::CT_GROUP);
  // Counts changes of the state from here on: one for each of the two pushes, and a third for the
  // answer.
  int changes = 0;
  auto sub = boardHolder(kGroup).listen([&](const app::BotBoardState&) { ++changes; });
  pushBoard(groupBoard("b", "B1"));
  pushBoard(groupBoard("a", "A2"));
  // Before the answer the boards stand in the order they were pushed. Afterwards a comes first, as
  // in the answer, but with the pushed A2 in place of the answer's A1, and b follows.
  ASSERT_EQ(texts(boardState(kGroup).boards), (std::vector<std::string>{"b:B1", "a:A2"}));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return changes == 3; }));
  // The answer's own list, with what was pushed while it was on its way.
  EXPECT_EQ(texts(boardState(kGroup).boards), (std::vector<std::string>{"a:A2", "b:B1"}));
  EXPECT_TRUE(shows(*body_, "A2"));
}

TEST_F(BoardViewTest, ABotChatShowsItsFirstBoardAndAGroupItsChosenTab) {
  boards_->setBoards(kBot, {botBoard("第一块"), botBoard("第二块")});
  open(kBot, proto::CT_BOT);
  ASSERT_TRUE(waitBoards(kBot, 2));
  uitest::settle();
  ASSERT_NE(boardView(), nullptr);
  EXPECT_EQ(boardView()->form(), bots::BotBoardView::Form::botPanel);
  EXPECT_TRUE(shows(*boardView(), "第一块"));
  EXPECT_FALSE(shows(*boardView(), "第二块"));
  // "助手" is the bot's name, which a tab would carry.
  EXPECT_EQ(uitest::findButton(*boardView(), "助手"), nullptr);  // no tab row
  closeWindow();

  boards_->setBoards(kGroup, {groupBoard("a", "甲板"), groupBoard("b", "乙板"),
                              groupBoard("c", "丙板")});
  open(kGroup, proto::CT_GROUP);
  ASSERT_TRUE(waitBoards(kGroup, 3));
  uitest::settle();
  auto* view = boardView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->form(), bots::BotBoardView::Form::groupPanel);
  EXPECT_TRUE(shows(*view, "甲板"));
  auto* tab = dynamic_cast<Gtk::Button*>(uitest::findButton(*view, "机器人b"));
  ASSERT_NE(tab, nullptr);
  tab->clicked();
  uitest::settle();
  EXPECT_EQ(boardState(kGroup).selectedIndex, 1);
  // `boardView()` is called again after each change instead of reusing `view`, so the check is
  // made on the strip that is on show now.
  EXPECT_TRUE(shows(*boardView(), "乙板"));
  EXPECT_TRUE(uitest::findByClass(*uitest::findButton(*boardView(), "机器人b"), "selected"));

  // An index of 5 with three boards falls back to the last one, here in the view and not only in
  // the state function.
  bots::selectBotBoard(boardHolder(kGroup), 5);
  uitest::settle();
  EXPECT_TRUE(shows(*boardView(), "丙板"));

  // Collapsing goes back to the first tab.
  auto* collapse = uitest::findByClass(*boardView(), "bot-board-collapse");
  ASSERT_NE(collapse, nullptr);
  dynamic_cast<Gtk::Button*>(collapse)->clicked();
  uitest::settle();
  EXPECT_FALSE(boardState(kGroup).expanded);
  EXPECT_EQ(boardView()->form(), bots::BotBoardView::Form::bar);
  EXPECT_TRUE(shows(*boardView(), bots::kBoardWord));
  // The last board was on show before collapsing, so finding the first one after reopening shows
  // that the index was reset.
  dynamic_cast<Gtk::Button*>(uitest::findByClass(*boardView(), "bot-board-bar"))->clicked();
  uitest::settle();
  EXPECT_TRUE(boardState(kGroup).expanded);
  EXPECT_TRUE(shows(*boardView(), "甲板"));
}

TEST_F(BoardViewTest, EachContentTypeHasItsRendering) {
  boards_->setBoards(kGroup,
                     {groupBoard("t", "纯文本看板"),
                      groupBoard("m", "**加粗** 说明", proto::BOT_BOARD_CONTENT_TYPE_MARKDOWN),
                      groupBoard("h", "<p>网页 <a href=\"https://larkbay.test/x\">链接</a></p>",
                                 proto::BOT_BOARD_CONTENT_TYPE_HTML),
                      groupBoard("x", "自定义", proto::BOT_BOARD_CONTENT_TYPE_CUSTOM),
                      groupBoard("o", "其他", proto::BOT_BOARD_CONTENT_TYPE_OTHER)});
  open(kGroup, proto::CT_GROUP);
  ASSERT_TRUE(waitBoards(kGroup, 5));
  uitest::settle();
  auto* text = dynamic_cast<Gtk::Label*>(uitest::findLabel(*boardView(), "纯文本看板"));
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text->get_selectable());

  bots::selectBotBoard(boardHolder(kGroup), 1);
  uitest::settle();
  EXPECT_NE(first<ui::MarkdownBody>(*boardView()), nullptr);
  // The asterisks of the source must be gone, which tells rendered Markdown from Markdown shown as
  // plain text.
  EXPECT_FALSE(shows(*boardView(), "**"));

  bots::selectBotBoard(boardHolder(kGroup), 2);
  uitest::settle();
  auto* html = first<ui::HtmlView>(*boardView());
  ASSERT_NE(html, nullptr);
  // The page becomes ready only after the loop has run for a while, so this waits instead of
  // checking once.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return html->ready(); }));

  // Custom and other content have no rendering of their own: both show the same notice in place of
  // the content.
  for (int i : {3, 4}) {
    bots::selectBotBoard(boardHolder(kGroup), i);
    uitest::settle();
    EXPECT_TRUE(shows(*boardView(), bots::kBoardTooOld)) << i;
  }
}

TEST_F(BoardViewTest, ABoardThirtySecondsOldIsJustNowAndNinetySecondsAMinute) {
  // Send times are in seconds and the clock is in milliseconds. The ages sit mid-range so that a
  // slow run does not change the text: 30 s has another 30 before it reaches a minute, and 90 s
  // has as long before it reaches two.
  const std::int64_t now = ui::wallClockMillis() / 1000;
  boards_->setBoards(kGroup,
                     {groupBoard("a", "A", proto::BOT_BOARD_CONTENT_TYPE_TEXT, now - 30),
                      groupBoard("b", "B", proto::BOT_BOARD_CONTENT_TYPE_TEXT, now - 90)});
  open(kGroup, proto::CT_GROUP);
  ASSERT_TRUE(waitBoards(kGroup, 2));
  uitest::settle();
  EXPECT_NE(uitest::findLabel(*boardView(), "刚刚"), nullptr);
  bots::selectBotBoard(boardHolder(kGroup), 1);
  uitest::settle();
  EXPECT_NE(uitest::findLabel(*boardView(), "1分钟前"), nullptr);
}

// Reads the menu entries without opening a menu on screen: the signal GTK sends before showing a
// label's context menu is emitted by hand with an empty menu, and the view's handlers fill it.
class BoardCopyTest : public TopPanelsTest {
 protected:
  // Opens the selection menu of the first selectable label of the shown content and
  // activates the entry `title`.
  bool activateMenuEntry(const std::string& title) {
    std::vector<Gtk::Label*> labels;
    collect(*boardView(), labels);
    for (Gtk::Label* label : labels) {
      if (!label->get_selectable()) continue;
      // The menu lives only for this pass of the loop, so the entry is activated before it goes
      // out of scope.
      Gtk::Menu menu;
      g_signal_emit_by_name(label->gobj(), "populate-popup", menu.gobj());
      for (Gtk::Widget* child : menu.get_children()) {
        auto* item = dynamic_cast<Gtk::MenuItem*>(child);
        if (item && item->get_label() == title) {
          item->activate();
          return true;
        }
      }
      // Only the first selectable label is tried. If its menu lacks the entry the answer is false,
      // which the test uses to show that an entry is not offered.
      return false;
    }
    return false;
  }
};

TEST_F(BoardCopyTest, TheRawCopyEntriesPutTheSourceOnTheClipboard) {
  // Both sources contain markup that the rendered text does not show, so an exact match on the
  // clipboard means the source was copied and not the visible text.
  const std::string markdown = "# 标题\n\n**加粗** 与 `代码`";
  const std::string html = "<p><b>粗体</b> 文本</p>";
  boards_->setBoards(kGroup, {groupBoard("m", markdown, proto::BOT_BOARD_CONTENT_TYPE_MARKDOWN),
                              groupBoard("h", html, proto::BOT_BOARD_CONTENT_TYPE_HTML)});
  open(kGroup, proto::CT_GROUP);
  ASSERT_TRUE(waitBoards(kGroup, 2));
  uitest::settle();
  ASSERT_TRUE(activateMenuEntry(bots::kCopyMarkdownSource));
  // The clipboard and the toast are polled while the loop runs, since neither has to be there as
  // soon as the entry is activated.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return clipboardText() == markdown; }));
  EXPECT_TRUE(testsupport::runLoopUntil([&] {
    auto t = toasts_->toastTexts();
    return std::find(t.begin(), t.end(), "复制成功") != t.end();
  }));

  bots::selectBotBoard(boardHolder(kGroup), 1);
  uitest::settle();
  // The HTML view may not exist yet right after the switch, hence the null check inside the
  // condition. Its labels are searched only once it is ready.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    auto* v = first<ui::HtmlView>(*boardView());
    return v && v->ready();
  }));
  uitest::settle();
  // The entry for copying Markdown must disappear along with the Markdown board, leaving only the
  // one that fits the content on show.
  EXPECT_FALSE(activateMenuEntry(bots::kCopyMarkdownSource));
  ASSERT_TRUE(activateMenuEntry(bots::kCopyHtmlSource));
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return clipboardText() == html; }));
}

}  // namespace
}  // namespace toppanels
