// The chips over the open chat's list on the real page: the mention chips and "最新消息"
// share the corner 30 px left of the rows' right edge and 20 px above the bottom, never show
// together, and the chip on top of the mention stack hides the ones under it.
#include <cairomm/context.h>
#include <cairomm/surface.h>

#include <vector>

#include "app/nav/nav_state.h"
#include "features/chat/views/chat_body.h"
#include "features/chat/views/chat_list_chips.h"
#include "features/chat/views/chat_message_list.h"
#include "features/conversations/conversation_list.h"
#include "tests/features/chat/page_screens/page_screens_env.h"
#include "tests/support/loop.h"

namespace {

using pagescreens::kGroupChat;

constexpr int kAnchorRight = 30;
constexpr int kAnchorBottom = 20;
constexpr int kScrollBarWidth = 6;

proto::AtRecord record(const char* nickname, std::int64_t sequence) {
  proto::AtRecord r;
  r.set_chatid(kGroupChat);
  r.set_sourcenickname(nickname);
  r.set_sequence(sequence);
  return r;
}

// The widget drawn alone onto a transparent image of its size.
Cairo::RefPtr<Cairo::ImageSurface> drawAlone(Gtk::Widget& w) {
  uitest::settle();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w.get_allocated_width(),
                                             w.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(w.gobj(), cr->cobj());
  surface->flush();
  return surface;
}

std::uint32_t pixel(const Cairo::RefPtr<Cairo::ImageSurface>& s, int x, int y) {
  const auto* row = reinterpret_cast<const std::uint32_t*>(s->get_data() + y * s->get_stride());
  return row[x];
}

class ChipsStackTest : public pagescreens::ChatPageScreensTest {
 protected:
  chat::ChatMessageList& messageList() {
    return dynamic_cast<chat::ChatMessageList&>(*page_->body()->messageList());
  }
  void setState(std::vector<proto::AtRecord> records, bool marked) {
    container_->get(app::currentChatIdProvider)->set(marked ? kGroupChat : "");
    container_->get(conversations::openChatAtRecordsProvider)->set(std::move(records));
    window_->settle();
  }
  Gtk::ScrolledWindow& scroller() { return messageList().scroller(); }
  // Gaps of `w` to the right edge of the rows (left of the scroll bar) and to the bottom.
  std::pair<int, int> gapsOf(Gtk::Widget& w) {
    auto& list = messageList();
    int x = 0, y = 0;
    EXPECT_TRUE(w.translate_coordinates(list, 0, 0, x, y));
    Gtk::Widget* bar = scroller().get_vscrollbar();
    const int barWidth = bar->get_visible() ? bar->get_allocated_width() : 0;
    return {list.get_allocated_width() - barWidth - (x + w.get_allocated_width()),
            list.get_allocated_height() - (y + w.get_allocated_height())};
  }
};

TEST_F(ChipsStackTest, TheChipsShareTheirCornerAndNeverShowTogether) {
  openFromList(kGroupChat);
  auto& list = messageList();
  // The long history has a scroll bar, 6 px thick.
  ASSERT_TRUE(scroller().get_vscrollbar()->get_visible());
  EXPECT_EQ(scroller().get_vscrollbar()->get_allocated_width(), kScrollBarWidth);
  const std::vector<proto::AtRecord> two = {record("欧阳娜娜", 120), record("王芳", 140)};
  const struct {
    bool mentions;
    bool marked;
    bool newestShown;
  } cases[] = {
      {false, false, false}, {false, true, true}, {true, false, false}, {true, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mentions) + std::to_string(c.marked));
    setState(c.mentions ? two : std::vector<proto::AtRecord>{}, c.marked);
    EXPECT_EQ(list.newestChip().is_visible(), c.newestShown);
    EXPECT_EQ(list.mentionChips().is_visible(), c.mentions);
    Gtk::Widget* shown = nullptr;
    if (list.newestChip().is_visible()) shown = &list.newestChip();
    if (list.mentionChips().is_visible()) shown = &list.mentionChips();
    if (shown) {
      // A chip just shown is placed at the next layout, which a busy machine may not have run.
      ASSERT_TRUE(testsupport::runLoopUntil(
          [&] { return shown->get_mapped() && shown->get_allocated_width() > 1; }));
      EXPECT_EQ(gapsOf(*shown), std::make_pair(kAnchorRight, kAnchorBottom));
    }
  }
}

TEST_F(ChipsStackTest, TheTopMentionChipHidesTheChipsUnderIt) {
  openFromList(kGroupChat);
  auto& chips = messageList().mentionChips();
  // Alone, then over a wider chip whose text would show through a see-through background.
  setState({record("王芳", 140)}, false);
  const auto alone = drawAlone(chips);
  setState({record("欧阳娜娜娜娜", 120), record("王芳", 140)}, false);
  ASSERT_EQ(chips.chipCount(), 2);
  Gtk::Button& top = *chips.topChip();
  EXPECT_EQ(top.get_label(), "王芳提到你");
  // A new chip is placed once the list has given its room; a loaded machine takes longer.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    window_->settle();
    return top.get_allocated_width() > top.get_allocated_height();
  }));
  int x = -1, y = -1;
  ASSERT_TRUE(top.translate_coordinates(chips, 0, 0, x, y));
  EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));  // a top-left stack
  const auto stacked = drawAlone(chips);

  // Inside the top chip, away from its round ends, nothing of the lower chip shows.
  const int w = top.get_allocated_width();
  const int h = top.get_allocated_height();
  ASSERT_GT(w, h);
  ASSERT_LE(w, alone->get_width());
  int differing = 0;
  for (int py = 0; py < h; ++py) {
    for (int px = h / 2; px < w - h / 2; ++px) {
      if (pixel(alone, px, py) != pixel(stacked, px, py)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
  // And the top chip is really drawn there (not a blank image).
  EXPECT_NE(pixel(stacked, w / 2, h / 2) >> 24, 0u);
}

// The mention chips stay until tapped; they must not cover the newest message (its text and
// the 重新发送 link of a failed send): the list ends above them while they show.
TEST_F(ChipsStackTest, TheMentionChipsLeaveTheNewestMessageUncovered) {
  openFromList(kGroupChat);
  auto& list = messageList();
  auto bottomOfNewest = [&] {
    Gtk::Widget* newest = list.list().rowWidget(0);
    EXPECT_NE(newest, nullptr);
    if (!newest) return 0;
    int x = 0, y = 0;
    EXPECT_TRUE(newest->translate_coordinates(list, 0, 0, x, y));
    return y + newest->get_allocated_height();
  };
  setState({}, false);
  const int without = bottomOfNewest();
  EXPECT_GE(without, list.get_allocated_height() - kAnchorBottom) << "the newest at the bottom";

  setState({record("欧阳娜娜", 120), record("王芳", 140)}, false);
  window_->settle();
  int cx = 0, cy = 0;
  ASSERT_TRUE(list.mentionChips().translate_coordinates(list, 0, 0, cx, cy));
  EXPECT_LE(bottomOfNewest(), cy) << "the newest message ends above the chips";
  uitest::writeSnapshot(*page_, "chat/mention_chip_below_newest", ui::palette().background);

  // Without chips the list takes the whole height again.
  setState({}, false);
  window_->settle();
  EXPECT_EQ(bottomOfNewest(), without);
}

}  // namespace
