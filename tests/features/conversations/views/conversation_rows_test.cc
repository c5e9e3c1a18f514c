// The rows: what they show, the click, the 10,000-row list.
#include <cctype>

#include "app/home/nav_rail.h"
#include "app/startup/window_setup.h"
#include "features/chat/views/chat_split.h"
#include "features/conversations/views/row_marks.h"
#include "tests/features/conversations/views/views_test_env.h"
#include "tests/ui/support/freed_watch.h"
#include "ui/avatar/badged_avatar.h"
#include "ui/format/dates.h"

namespace viewstest {
namespace {

using ui::BadgedAvatar;

BadgedAvatar& badgeOf(ConversationRowView& row) {
  auto* avatar = dynamic_cast<BadgedAvatar*>(row.avatar());
  if (!avatar) throw std::runtime_error("the row has no badged avatar");
  return *avatar;
}

class RowsTest : public ViewsTest {};

TEST_F(RowsTest, MutedChatWithUnreadShowsNoBadgeButTheBellOff) {
  show({chat("100001", proto::CT_P2P, "张三", "晚上见", 5, /*noNotify=*/1),
        chat("100002", proto::CT_P2P, "李四", "好的", 5),
        chat("100003", proto::CT_P2P, "王五", "嗯", 0)});
  EXPECT_EQ(badgeOf(row("100001")).badge(), BadgedAvatar::Badge::none);
  EXPECT_TRUE(row("100001").muteMark().muted());
  EXPECT_EQ(badgeOf(row("100002")).badge(), BadgedAvatar::Badge::pill);
  EXPECT_EQ(badgeOf(row("100002")).text(), "5");
  EXPECT_FALSE(row("100002").muteMark().muted());
  EXPECT_EQ(badgeOf(row("100003")).badge(), BadgedAvatar::Badge::none);
  // The bell's place is kept empty, so the times line up.
  EXPECT_TRUE(row("100003").muteMark().get_visible());
  EXPECT_EQ(row("100003").muteMark().get_allocated_height(),
            row("100001").muteMark().get_allocated_height());
}

// A preview is at most two lines ending in an ellipsis; the message's own line breaks flow
// into blanks, so a multi-line message fills both lines instead of showing its first alone.
TEST_F(RowsTest, PreviewsFlowTheirLineBreaksIntoTwoEllipsizedLines) {
  std::string longText;
  for (int i = 0; i < 40; ++i) longText += "很长的一段消息内容";
  show({chat("100001", proto::CT_P2P, "张三", "第一行\n第二行\r\n\n第三行\n", 0),
        chat("100002", proto::CT_P2P, "李四", "a\u2028b  \nc", 0),
        chat("100003", proto::CT_P2P, "王五", longText, 0),
        chat("100004", proto::CT_P2P, "赵六", "短\n\n\n\n\n行", 0)});
  EXPECT_EQ(row("100001").subtitle().get_text(), "第一行 第二行 第三行");
  EXPECT_EQ(row("100002").subtitle().get_text(), "a b  c");
  EXPECT_EQ(row("100004").subtitle().get_text(), "短 行");
  for (const char* id : {"100001", "100003", "100004"}) {
    SCOPED_TRACE(id);
    auto layout = const_cast<Gtk::Label&>(row(id).subtitle()).get_layout();
    EXPECT_LE(layout->get_line_count(), 2);
  }
  auto longLayout = const_cast<Gtk::Label&>(row("100003").subtitle()).get_layout();
  EXPECT_EQ(longLayout->get_line_count(), 2);
  EXPECT_TRUE(longLayout->is_ellipsized());
}

// At the narrowest column (the window's minimum width less the rail, at the list's least
// share) a preview's lines break between words; only a word wider than the line is cut.
TEST_F(RowsTest, PreviewsBreakBetweenWordsAtTheNarrowestColumn) {
  const int narrowest = static_cast<int>((app::WindowOptions{}.minWidth - app::kNavRailWidth) *
                                         chat::kLeftPaneWeightMin);
  window_->window().resize(narrowest, 720);
  const std::string url = "https://example.com/" + std::string(80, 'a');
  show({chat("100001", proto::CT_P2P, "张三",
             "Please review the attached quarterly presentation before tomorrow morning", 0),
        chat("100002", proto::CT_P2P, "李四", "明天的 meeting 改到 afternoon 三点 please confirm",
             0),
        chat("100003", proto::CT_P2P, "王五", "something interesting happened yesterday", 0, 0,
             /*isAt=*/1),
        chat("100004", proto::CT_P2P, "赵六", url, 0)});
  ASSERT_LE(window_->window().get_allocated_width(), narrowest);
  auto isWordByte = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (const char* id : {"100001", "100002", "100003"}) {
    SCOPED_TRACE(id);
    auto layout = const_cast<Gtk::Label&>(row(id).subtitle()).get_layout();
    const std::string text = layout->get_text();
    ASSERT_EQ(layout->get_line_count(), 2);
    const int start = layout->get_line(1)->get_start_index();
    ASSERT_GT(start, 0);
    // A line that starts inside a word: a letter on both sides of the break.
    EXPECT_FALSE(isWordByte(text[start - 1]) && isWordByte(text[start]))
        << "second line starts at " << text.substr(start, 12);
  }
  // A word wider than the line is cut, and the preview still ends in the ellipsis.
  auto urlLayout = const_cast<Gtk::Label&>(row("100004").subtitle()).get_layout();
  EXPECT_EQ(urlLayout->get_line_count(), 2);
  EXPECT_TRUE(urlLayout->is_ellipsized());
}

TEST_F(RowsTest, CountsFromNinetyNineOnInTheRowBadgeAndThePinPill) {
  struct Case {
    int unread;
    std::string text;
    int pillMargin;
  };
  const std::vector<Case> cases = {{7, "7", 4}, {10, "10", 2}, {99, "99", 2}, {100, "99+", 2}};
  // The first row opens by itself (and is read): a chat without counts goes first.
  std::vector<ConversationEntry> chats = {chat("100000", proto::CT_P2P, "开场", "好", 0)};
  std::vector<nlohmann::json> pins;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string id = std::to_string(100001 + i);
    chats.push_back(chat(id, proto::CT_P2P, "用户" + id, "消息", cases[i].unread));
    pins.push_back(pinEntry(static_cast<int>(i + 1), id, proto::CT_P2P));
  }
  show(chats, pins);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string id = std::to_string(100001 + i);
    SCOPED_TRACE(cases[i].unread);
    EXPECT_EQ(badgeOf(row(id)).text(), cases[i].text);
    ASSERT_NE(pin(id), nullptr);
    EXPECT_EQ(pin(id)->pill().text(), cases[i].text);
    EXPECT_EQ(pin(id)->pill().sideMargin(), cases[i].pillMargin);
    EXPECT_TRUE(pin(id)->pill().get_visible());
  }
}

TEST_F(RowsTest, ARowBoundToAnotherPictureFreesTheOldAvatar) {
  show({chat("100001", proto::CT_P2P, "张三", "晚上见", 0)});
  ConversationRowView& r = row("100001");
  uitest::FreedWatch oldAvatar(*r.avatar());
  conversations::ConversationItem other;
  other.chatId = "100002";
  other.avatarUrl = serveAvatar("other", 0x3366ccff);
  r.bind(other, false);
  testsupport::drainLoop();
  EXPECT_TRUE(oldAvatar.freed());
}

TEST_F(RowsTest, TitleMarksTimeAndSelection) {
  auto verified = chat("100001", proto::CT_P2P, "认证用户", "你好", 0);
  verified.set_certificationlevel(1);
  verified.set_isvip(1);
  verified.set_msgtime(1700000000);
  auto city = chat("200001", proto::CT_GROUP, "本地群", "[图片]", 0);
  city.set_certificationlevel(2);
  show({verified, city, chat("300001", proto::CT_BOT, "天气助手", "晴", 0)});
  EXPECT_EQ(row("100001").certificationMark().asset(), "images/home/chat_verified.png");
  EXPECT_EQ(row("200001").certificationMark().asset(), "images/home/chat_city.png");
  EXPECT_FALSE(row("300001").certificationMark().get_visible());
  EXPECT_EQ(row("100001").vipBadge().asset(), "images/dashboard/vip_on.png");
  EXPECT_FALSE(row("200001").vipBadge().get_visible());
  EXPECT_EQ(row("100001").time().get_text(), ui::formatShortDate(1700000000));
  EXPECT_EQ(row("300001").time().get_text(), "");
  // The first chat opened by itself (none was open) and is the highlighted one.
  EXPECT_EQ(selected(), "100001");
  EXPECT_TRUE(row("100001").selected());
  EXPECT_FALSE(row("200001").selected());
  // With no pin the list starts with the first row.
  EXPECT_EQ(view_->strip(), nullptr);
  EXPECT_EQ(view_->list().rowWidget(0), &row("100001"));
}

TEST_F(RowsTest, AClickOpensTheChatAndClearsItsMentionMark) {
  show({chat("100001", proto::CT_P2P, "张三", "早", 0),
        chat("200001", proto::CT_GROUP, "产品组", "明天开会", 4, 0, /*isAt=*/1)});
  EXPECT_EQ(row("200001").subtitle().get_text(), "[@你]明天开会");
  EXPECT_EQ(row("100001").subtitle().get_text(), "早");
  const int resets = composerResets_;
  const int jumps = jumpsToNewest_;

  leftClick(row("200001"));
  EXPECT_EQ(selected(), "200001");
  EXPECT_EQ(openChatId(), "200001");
  EXPECT_EQ(opened_.back(), "200001");
  EXPECT_EQ(composerResets_, resets + 1);
  EXPECT_EQ(jumpsToNewest_, jumps + 1);
  EXPECT_EQ(row("200001").subtitle().get_text(), "明天开会");
  EXPECT_EQ(badgeOf(row("200001")).badge(), BadgedAvatar::Badge::none);
  EXPECT_TRUE(row("200001").selected());
  EXPECT_FALSE(row("100001").selected());
  // A click moves nothing and asks nothing of the server's order.
  EXPECT_EQ(view_->list().rowWidget(0), &row("100001"));
  EXPECT_EQ(requestsTo("v1/conversation/sort-change"), 0u);
}

TEST_F(RowsTest, TenThousandConversationsBuildOnlyTheRowsNearTheViewport) {
  constexpr int kRows = 10000;
  std::vector<ConversationEntry> chats;
  for (int i = 0; i < kRows; ++i) {
    chats.push_back(chat(std::to_string(100001 + i), proto::CT_P2P, "用户" + std::to_string(i),
                         "第 " + std::to_string(i) + " 条", i % 3));
  }
  show(std::move(chats));
  // About 11 rows fit in 720 px; with one viewport of margin on each side a few dozen exist.
  constexpr int kAtMost = 60;
  EXPECT_GT(view_->createdRows(), 0);
  EXPECT_LE(view_->createdRows(), kAtMost);
  EXPECT_EQ(view_->rowFor("110000"), nullptr);

  view_->list().scrollToOffset(view_->list().maxExtent());
  uitest::settle();
  ASSERT_TRUE(waitFor([&] { return view_->rowFor("110000") != nullptr; }));
  EXPECT_EQ(view_->rowFor("100001"), nullptr);
  EXPECT_LE(view_->createdRows(), kAtMost);  // the rows were recycled
  EXPECT_EQ(view_->rowFor("110000")->title().get_text(), "用户9999");
}

}  // namespace
}  // namespace viewstest
