/*
 * Checks the replies to one comment, from the text format up to the sheet that lists them. A reply
 * that answers someone starts with a prefix holding that user's id and nickname; the parser splits
 * it off, the row shows it as a link, and sending builds it. The sheet tests seed two lists, the
 * replies embedded in the comment and those the service hands out by page, and then open the sheet
 * on them. Answers arrive through the main loop, so the tests wait on the page's state or a toast,
 * and settle before they read widgets or sizes.
 */
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>

#include "features/community/comment_replies_prefix.h"
#include "features/community/lazy_list_paging.h"
#include "features/community/views/comment_replies_text.h"
#include "features/community/views/user_card.h"
#include "tests/features/community/post_sheets/sheets_env.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"

namespace sheetstest {
namespace {

using community::formatReplyPrefix;
using community::parseReplyPrefix;
using community::ReplyPrefix;
using detailtest::kMe;
using detailtest::kOther;

TEST(ReplyPrefixTest, ParsesTheCasesOfTheFormat) {
  // Unset is different from empty: "回复 @[7:]：空昵称" has a prefix with the nickname "", while a text
  // without a prefix has neither id nor nickname.
  const std::optional<std::string> none;
  struct Case {
    std::string text;
    ReplyPrefix expected;
  };
  // A text that doesn't match comes back whole as the reply text, so a malformed prefix is shown
  // and not lost. The colon after the bracket must be the full-width one.
  const std::vector<Case> cases = {
      {"回复 @[10002:林晓雨]：好的", {"10002", "林晓雨", "好的"}},
      {"没有前缀的回复", {none, none, "没有前缀的回复"}},
      // The id needs a character: the text stays plain.
      {"回复 @[:林晓雨]：好的", {none, none, "回复 @[:林晓雨]：好的"}},
      // The nickname ends at the first "]：".
      {"回复 @[7:甲]：乙]：丙", {"7", "甲", "乙]：丙"}},
      {"回复 @[7:甲]：第一行\n第二行\r\n第三行", {"7", "甲", "第一行\n第二行\r\n第三行"}},
      {"回复 @[10003:🐱小猫😀]：喵", {"10003", "🐱小猫😀", "喵"}},
      {"回复 @[7:]：空昵称", {"7", "", "空昵称"}},
      {"回复 @[7:甲]：", {"7", "甲", ""}},
      // A nickname cannot run over a line break; the prefix must open the text.
      {"回复 @[7:甲\n乙]：丙", {none, none, "回复 @[7:甲\n乙]：丙"}},
      {" 回复 @[7:甲]：丙", {none, none, " 回复 @[7:甲]：丙"}},
      {"回复 @[7:甲]:半角冒号", {none, none, "回复 @[7:甲]:半角冒号"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseReplyPrefix(c.text), c.expected) << c.text;
  }
  EXPECT_EQ(formatReplyPrefix("10002", "林晓雨"), "回复 @[10002:林晓雨]：");
  // Formatting and parsing must undo each other, since the app reads back the prefixes it writes.
  EXPECT_EQ(parseReplyPrefix(formatReplyPrefix("10002", "林晓雨") + "x"),
            (ReplyPrefix{"10002", "林晓雨", "x"}));
}

TEST_F(SheetsTest, ReplyTextLinksOnlyAnAnsweredName) {
  int taps = 0;
  community::ReplyText linked("回复 @[10002:林晓雨]：好的", {.size = 14}, {.weight = 500},
                              [&] { ++taps; });
  // The id and the brackets are dropped from the visible text; the id is still needed to know whom
  // the link names.
  EXPECT_EQ(linked.get_text(), "回复 @林晓雨：好的");
  linked.tapName();
  EXPECT_EQ(taps, 1);
  community::ReplyText plain("回复 @[:林晓雨]：好的", {.size = 14}, {.weight = 500}, [&] { ++taps; });
  EXPECT_EQ(plain.get_text(), "回复 @[:林晓雨]：好的");
  // A callback was given, but the prefix has no id and so there is no link to tap. The counter
  // stays at 1.
  plain.tapName();
  EXPECT_EQ(taps, 1);
  // Without a callback a click does nothing.
  community::ReplyText silent("回复 @[1:甲]：乙", {}, {});
  silent.tapName();
}

Json servedReplies(int count, std::int64_t firstId = 1000) {
  Json out = Json::array();
  // Ids rise by one from `firstId`, so the reply at index i has the id `firstId` + i and the tests
  // can check order and paging by id.
  for (int i = 0; i < count; ++i)
    out.push_back(replyMap(firstId + i, kOther, "回复 " + std::to_string(firstId + i)));
  return out;
}

TEST_F(SheetsTest, RepliesPageByTenAndEndAfterAShortPage) {
  // Thirteen replies make one full page of 10 and a page of 3. The first answer replaces the
  // embedded reply, which is why the count is 10 and not 11.
  putThread(Json::array({replyMap(1, kOther, "内嵌的回复")}), servedReplies(13));
  auto& page = openReplies();
  EXPECT_EQ(page.state().replies.size(), 10u);
  EXPECT_FALSE(page.showingEnd());
  EXPECT_EQ(page.title().get_text(), "回复：评论 70");

  scrollRepliesToEnd();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page.state().replies.size() == 13u; }));
  settle();
  EXPECT_TRUE(page.showingEnd());
  // Thirteen replies and the end line.
  EXPECT_EQ(page.rowCount(), 14);
  EXPECT_NE(uitest::findLabel(page, community::kRepliesEndText), nullptr);
  // No page is asked after the short one.
  scrollRepliesToEnd();
  settle();
  EXPECT_EQ(replyPagesAsked(), (std::vector<int>{1, 2}));
}

TEST_F(SheetsTest, AnEmptyFirstPageLeavesTheEndLineAlone) {
  // The two embedded replies must give way to the empty answer. The single row left is the end
  // line.
  putThread(Json::array({replyMap(1, kOther, "内嵌的回复"), replyMap(2, kMe, "我的")}), Json::array());
  auto& page = openReplies();
  EXPECT_TRUE(page.state().replies.empty());
  EXPECT_TRUE(page.showingEnd());
  EXPECT_EQ(page.rowCount(), 1);
  EXPECT_NE(uitest::findLabel(page, community::kRepliesEndText), nullptr);
}

TEST_F(SheetsTest, AFailedOrRefusedPageIsAskedAgainAtTheNextEnd) {
  // With 25 replies the first two pages are full, so the end isn't reached by the time page 2 has
  // arrived.
  putThread(Json::array(), servedReplies(25));
  auto& page = openReplies();
  ASSERT_EQ(page.state().replies.size(), 10u);

  community_->setFailing(standin::kCommunityReplyListPath, true);
  scrollRepliesToEnd();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return replyPagesAsked().size() >= 2u; }));
  // The request has arrived but its failure may not have been handled yet. Scrolling before the
  // list can load again would ask for nothing.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page.state().canLoadMore(); }));
  community_->setFailing(standin::kCommunityReplyListPath, false);
  community_->setCode(standin::kCommunityReplyListPath, 0, "请稍后再试");
  scrollRepliesToEnd();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "请稍后再试"; }));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page.state().canLoadMore(); }));
  EXPECT_EQ(page.state().replies.size(), 10u);

  community_->setCode(standin::kCommunityReplyListPath, 1, "");
  scrollRepliesToEnd();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page.state().replies.size() == 20u; }));
  // Page 2 starts right after page 1: ids 1000 to 1009 fill indexes 0 to 9, so index 10 must be
  // 1010, with no gap or repeat after the two failed attempts.
  EXPECT_EQ(page.state().replies[10].id(), 1010);
  // Page 2 each time, never a page beyond it, until it came.
  const std::vector<int> pages = replyPagesAsked();
  // At least four requests: page 1, then page 2 failing, refused and answered. More are accepted,
  // as a scroll may trigger another attempt.
  ASSERT_GE(pages.size(), 4u);
  EXPECT_EQ(pages.front(), 1);
  for (std::size_t i = 1; i < pages.size(); ++i) EXPECT_EQ(pages[i], 2) << i;
}

TEST_F(SheetsTest, AnAnswerToAReplyCarriesOnePrefixNamingItsSender) {
  // The reply being answered has a prefix of its own that names 10009. The answer must name its
  // sender, 10002, and must not carry the older prefix along.
  putThread(Json::array(), Json::array({replyMap(1, kOther, "回复 @[10009:老王]：先看这个")}));
  auto& page = openReplies();
  auto* row = page.replyRow(1);
  ASSERT_NE(row, nullptr);
  row->replyLink().clicked();
  settle();
  ASSERT_TRUE(page.targetChip().get_visible());
  EXPECT_NE(uitest::findLabel(page.targetChip(), "@林晓雨"), nullptr);

  // An empty input sends nothing and keeps the target.
  page.sendButton().clicked();
  settle();
  EXPECT_EQ(asked(standin::kCommunityCommentPath), 0u);
  EXPECT_TRUE(page.state().replyTarget.has_value());

  page.input().set_text("同意");
  // Activating the entry is what the Enter key does; the other sends in this test use the button.
  page.input().activate();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "回复成功"; }));
  const auto sent = bodiesOf(standin::kCommunityCommentPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["content"], "回复 @[10002:林晓雨]：同意");
  EXPECT_EQ(sent[0]["commentId"], kComment);
  EXPECT_EQ(sent[0]["postId"], kPost);
  // The new reply appears through a reload, not by being added locally: the pages asked are 1 and
  // 1 again.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page.state().replies.size() == 2u; }));
  settle();
  EXPECT_EQ(page.input().get_text(), "");
  EXPECT_FALSE(page.targetChip().get_visible());
  EXPECT_EQ(replyPagesAsked(), (std::vector<int>{1, 1}));
  // The new reply's own text parses back to one prefix and the typed text.
  EXPECT_EQ(parseReplyPrefix(page.state().replies[1].content()).text, "同意");

  // A refused send keeps the text.
  community_->setCode(standin::kCommunityCommentPath, 0, "内容违规");
  page.input().set_text("再说一次");
  page.sendButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "内容违规"; }));
  EXPECT_EQ(page.input().get_text(), "再说一次");
}

TEST_F(SheetsTest, DeleteIsOfferedToTheSenderThenByTheAdminLevel) {
  putThread(Json::array({replyMap(1, kOther, "别人的"), replyMap(2, kMe, "我的")}),
            Json::array({replyMap(1, kOther, "别人的"), replyMap(2, kMe, "我的")}));
  // Holds back the first page long enough to look at the rows built from the embedded replies.
  community_->setDelay(standin::kCommunityReplyListPath, std::chrono::milliseconds(400));
  auto& page = openReplies(false);
  // Before the first answer: the embedded replies, own ones deletable only.
  ASSERT_NE(page.replyRow(1), nullptr);
  EXPECT_TRUE(page.replyRow(1)->menuTitles().empty());
  EXPECT_EQ(page.replyRow(2)->menuTitles(), (std::vector<std::string>{"删除"}));
  // The pager reaches page 1 when the first answer is in. From then on the served replies are
  // shown, and another user's reply still has no menu.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page.state().pager.page() == 1; }));
  settle();
  EXPECT_TRUE(page.replyRow(1)->menuTitles().empty());

  // A board administrator may delete every reply.
  community_->setAdminLevel(kMe, detailtest::kBoardB, 2);
  community_->setDelay(standin::kCommunityReplyListPath, std::chrono::milliseconds(0));
  // The new level is known to the service alone until the page asks again; the answer to this
  // reload brings it.
  page.state().refreshReplies();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page.state().isAdmin == 2; }));
  settle();
  // The row is looked up again, because a reload may have replaced the earlier widget.
  EXPECT_EQ(page.replyRow(1)->menuTitles(), (std::vector<std::string>{"删除"}));
}

TEST_F(SheetsTest, ADeleteAnsweredAfterAReloadRemovesThatReply) {
  Json served = servedReplies(4);
  putThread(Json::array(), served);
  // The replies come from another user, so without this level there would be no delete entry to
  // choose.
  community_->setAdminLevel(kMe, detailtest::kBoardB, 2);
  auto& page = openReplies();
  ASSERT_EQ(page.state().replies.size(), 4u);
  community_->setDelay(standin::kCommunityCommentDeletePath, std::chrono::milliseconds(400));
  // The third reply's menu, chosen while the list is reloaded in another order.
  auto* row = page.replyRow(1002);
  ASSERT_NE(row, nullptr);
  row->chooseMenuEntry("删除");
  // The service has taken the delete; its answer is on its way while the list reloads.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return asked(standin::kCommunityCommentDeletePath) == 1u; }));
  // The order becomes 1002, 1003, 1000, 1001. The list put back still contains 1002, so the reload
  // shows it again and the late answer has to remove it.
  Json reordered = Json::array({served[2], served[3], served[0], served[1]});
  Json stored = comment_;
  stored["replies"] = reordered;
  community_->putComments(kPost, Json::array({stored}));
  page.state().refreshReplies();
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !page.state().replies.empty() && page.state().replies[0].id() == 1002; }));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "删除成功"; }));
  std::vector<std::int64_t> ids;
  for (const auto& r : page.state().replies) ids.push_back(r.id());
  // Removal goes by id. The reply was at index 2 when its menu was used, but after the reload
  // index 2 holds 1000; removing by position would have left 1002, 1003, 1001.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1003, 1000, 1001}));
  settle();
  EXPECT_EQ(page.replyRow(1002), nullptr);

  // A refused delete keeps the reply and shows the msg.
  community_->setDelay(standin::kCommunityCommentDeletePath, std::chrono::milliseconds(0));
  community_->setCode(standin::kCommunityCommentDeletePath, 0, "无权删除");
  page.replyRow(1000)->chooseMenuEntry("删除");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "无权删除"; }));
  EXPECT_EQ(page.state().replies.size(), 3u);
}

TEST_F(SheetsTest, ALikeFlipsTheReplyAndItsCount) {
  Json liked = replyMap(2, kOther, "赞过的");
  // The flag is given as text here, and the page must read "1" as liked.
  liked["isLiked"] = "1";
  liked["likeNum"] = 5;
  putThread(Json::array(), Json::array({replyMap(1, kOther, "没赞过"), liked}));
  auto& page = openReplies();
  // Both likes are sent before either answer is awaited, so each answer has to reach its own
  // reply. The counts go from 1 to 2 and from 5 to 4.
  page.replyRow(1)->likeButton().clicked();
  page.replyRow(2)->likeButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    return page.state().replies[0].isLiked() && !page.state().replies[1].isLiked();
  }));
  settle();
  EXPECT_EQ(page.replyRow(1)->likeCount().get_text(), "2");
  EXPECT_TRUE(page.replyRow(1)->likedIcon());
  EXPECT_EQ(page.replyRow(2)->likeCount().get_text(), "4");
  EXPECT_FALSE(page.replyRow(2)->likedIcon());
}

TEST_F(SheetsTest, TheAnsweredNameOpensThatUsersCardAtTheText) {
  putThread(Json::array(), Json::array({replyMap(1, kOther, "回复 @[10003:陈一鸣]：看这里"),
                                        replyMap(2, kOther, "回复 @[:陈一鸣]：不是链接")}));
  auto& page = openReplies();
  // The sheet is itself a dialog, so the tests compare with this count and not with zero.
  const int before = openDialogCount();
  // The prefix lacks an id, so there is no user whose card could open.
  page.replyRow(2)->tapName();
  settle();
  EXPECT_EQ(openDialogCount(), before);

  page.replyRow(1)->tapName();
  settle();
  ASSERT_EQ(openDialogCount(), before + 1);
  auto top = ui::openDialogs(host()).back();
  auto* card = uitest::findByClass(*top->content(), "user-card");
  ASSERT_NE(card, nullptr);
  // Placed at the text's top-left corner (the card stays inside the window).
  Gtk::Widget& text = page.replyRow(1)->text();
  EXPECT_EQ(text.get_name(), "reply_content_0");
  int tx = 0, ty = 0, cx = 0, cy = 0;
  text.translate_coordinates(window_->window(), 0, 0, tx, ty);
  card->translate_coordinates(window_->window(), 0, 0, cx, cy);
  EXPECT_EQ(cx, tx);
  // The left edges match exactly, but the card may sit higher than the text when it has to move up
  // to fit in the window.
  EXPECT_LE(cy, ty);
  top->dismiss();
  settle();
}

TEST_F(SheetsTest, ALongReplyWrapsAtTheWidthOfItsRow) {
  std::string longText;
  // Thirty times eight characters, 240 in all, far more than one line of the sheet can hold.
  for (int i = 0; i < 30; ++i) longText += "很长的一条回复，";
  putThread(Json::array(), Json::array({replyMap(1, kOther, "短的"),
                                        replyMap(2, kOther, "回复 @[10003:陈一鸣]：" + longText)}));
  auto& page = openReplies();
  community::ReplyRow* shortRow = page.replyRow(1);
  community::ReplyRow* longRow = page.replyRow(2);
  ASSERT_NE(shortRow, nullptr);
  ASSERT_NE(longRow, nullptr);
  Gtk::Widget& shortText = shortRow->text();
  Gtk::Widget& wrapped = longRow->text();
  // Both texts take the same width, inside their rows, however long they are.
  EXPECT_GT(shortText.get_allocated_width(), 100);
  EXPECT_EQ(wrapped.get_allocated_width(), shortText.get_allocated_width());
  int x = 0, y = 0;
  // Turns the text's origin into the row's coordinates, so that its right and bottom edges can be
  // compared with the row's size.
  ASSERT_TRUE(wrapped.translate_coordinates(*longRow, 0, 0, x, y));
  EXPECT_LE(x + wrapped.get_allocated_width(), longRow->get_allocated_width());
  // The long one runs over several lines and its row grows with it.
  EXPECT_GE(wrapped.get_allocated_height(), 4 * shortText.get_allocated_height());
  // The row must gain at least as much height as the text did, otherwise the lower lines would be
  // cut off.
  EXPECT_GE(longRow->get_allocated_height() - shortRow->get_allocated_height(),
            wrapped.get_allocated_height() - shortText.get_allocated_height());
  EXPECT_LE(y + wrapped.get_allocated_height(), longRow->get_allocated_height());
}

TEST_F(SheetsTest, TheSheetsListStaysAtItsEndAndAPressOnItKeepsTheSheet) {
  // Six replies are fewer than a page of 10, so the end line is there after the first answer.
  putThread(Json::array(), servedReplies(6));
  auto& page = openReplies();
  ASSERT_TRUE(page.showingEnd());
  // 80 % of the window's height, more than a sheet's usual share.
  const int windowHeight = page.get_toplevel()->get_allocated_height();
  EXPECT_NEAR(page.get_allocated_height(), 0.8 * windowHeight, 2.0);
  auto adj = page.scroller().get_vadjustment();
  // The list has to overflow. If it fitted, the end offset would be 0 and the check after the
  // layout would prove nothing.
  ASSERT_GT(adj->get_upper() - adj->get_page_size(), 0.0);
  // The largest offset an adjustment allows is its upper bound less the visible page: with 900 and
  // 600 that is 300.
  adj->set_value(adj->get_upper() - adj->get_page_size());
  settle();
  // Laid out at the sheet's own height only: a pass at the whole window's would clamp the
  // offset to that taller view.
  EXPECT_EQ(adj->get_value(), adj->get_upper() - adj->get_page_size());
  EXPECT_TRUE(page.paging().atEnd());

  // A press on a reply comes up from the list's own window: the sheet stays.
  auto* row = page.replyRow(1005);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->get_mapped());
  // Two pixels in from the row's corner, to press the row and not one of its buttons.
  uitest::clickAt(*row, 2, 2);
  ASSERT_TRUE(route_->isOpen());
  // A press above the sheet, on the barrier, closes it.
  uitest::clickAt(*route_->content(), 20, 20);
  EXPECT_FALSE(route_->isOpen());
  route_.reset();
}

TEST_F(SheetsTest, TheRepliesSheetSnapshots) {
  Json replies = Json::array({replyMap(1, kOther, "同意，这个快捷键很好用"),
                              replyMap(2, kMe, "回复 @[10002:林晓雨]：还有 Ctrl+K 可以搜索\n第二行"),
                              replyMap(3, kOther, "回复 @[10001:演示用户]：学到了 👍")});
  putThread(Json::array(), replies);
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    // The palette is switched before the sheet is opened, so its widgets are built under the mode
    // being pictured.
    uitest::usePalette(mode);
    auto& page = openReplies();
    // Choosing a reply to answer brings up the target chip, which puts it in the picture too.
    page.replyRow(2)->replyLink().clicked();
    settle();
    const bool light = mode == ui::ChatThemeMode::light;
    uitest::writeSnapshot(*window_->window().get_child(),
                          std::string("community/replies_sheet_") + (light ? "light" : "dark"),
                          ui::palette().background);
    // 80 % of an 800-high window asked, the sheet's own limit given.
    EXPECT_GT(page.get_allocated_height(), 300);
    page.closeMark().clicked();
    settle();
    EXPECT_FALSE(route_->isOpen());
    // The closed sheet is let go before the next mode opens its own.
    route_.reset();
  }
  // The palette is shared beyond this test, so light is put back for the tests that run later.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
}  // namespace sheetstest
