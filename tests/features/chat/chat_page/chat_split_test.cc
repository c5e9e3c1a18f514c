// The chat tab's split: the computed left weight by width, the drag limits, the chat pane
// width it publishes, and the return to the computed weight when another chat opens.
#include <chrono>
#include <cmath>

#include "features/chat/views/chat_body.h"
#include "tests/features/chat/chat_page/chat_page_env.h"

namespace chatpagetest {
namespace {

TEST(ComputeLeftPaneWeight, ThirtyPercentUpTo1400ThenShrinksToAQuarter) {
  struct Case {
    double width;
    double weight;
  };
  // From 1400 to 1680 the left pane keeps 420 pixels: 0.3 * 1400 = 420, 420 / 1500 = 0.28 and 420
  // / 1680 = 0.25. Below that range the share is 0.3, above it 0.25, so 1700 already gives more
  // than 420.
  for (const Case& c : {Case{800, 0.3}, Case{1200, 0.3}, Case{1400, 0.3}, Case{1500, 0.28},
                        Case{1680, 0.25}, Case{1700, 0.25}, Case{3000, 0.25}}) {
    EXPECT_NEAR(chat::computeLeftPaneWeight(c.width), c.weight, 1e-9) << c.width;
  }
}

class ChatSplitTest : public ChatPageTest {};

TEST_F(ChatSplitTest, OpensAtTheComputedWeightAndPublishesSevenTenthsAsTheChatWidth) {
  for (const auto& [width, weight] : {std::pair{1200, 0.3}, {1500, 0.28}, {1700, 0.25}}) {
    auto& page = showPage(width);
    EXPECT_NEAR(page.split().firstWeight(), weight, 1e-9) << width;
    // The divider sits on whole pixels, hence the tolerance of one; the weight itself is compared
    // almost exactly.
    EXPECT_NEAR(page.split().get_position(), weight * width, 1.0) << width;
    // The width published on opening is 0.7 of the total whatever the weight is. At 1500 that is
    // 1050, although the right pane's share is 0.72, or 1080.
    EXPECT_NEAR(layout_->state().chatAreaWidth, 0.7 * width, 1e-9) << width;
    // Each width gets a page of its own, so no weight carries over from the previous round.
    window_.reset();
  }
}

TEST_F(ChatSplitTest, ADragStaysBetweenAQuarterAndAHalfAndPublishesTheRightPaneWidth) {
  constexpr int kWidth = 1200;
  auto& page = showPage(kWidth);
  int notified = 0;
  // Listening starts once the page has settled, so the count leaves out what opening it published.
  auto sub = layout_->listen([&](const app::ChatLayoutMetrics&) { ++notified; });

  struct Case {
    int position;
    double expectedLeft;
  };
  // 480 of 1200 is 0.4 and stays. 60 is 0.05 and is raised to 0.25; 1100 is about 0.92 and is
  // lowered to 0.5. After a drag the published width is the right pane's real share: 720 pixels
  // for 0.4.
  for (const Case& c : {Case{60, 0.25}, Case{480, 0.4}, Case{1100, 0.5}, Case{0, 0.25}}) {
    page.split().set_position(c.position);
    testsupport::drainLoop();
    EXPECT_NEAR(page.split().firstWeight(), c.expectedLeft, 1e-9) << c.position;
    EXPECT_NEAR(page.split().get_position(), c.expectedLeft * kWidth, 1.0) << c.position;
    EXPECT_NEAR(layout_->state().chatAreaWidth, (1 - c.expectedLeft) * kWidth, 1e-9) << c.position;
  }
  // Each of the four positions ends at a weight unlike the one before it (0.3, then 0.25, 0.4,
  // 0.5, 0.25), so each must notify at least once. More notifications are allowed.
  EXPECT_GE(notified, 4);
}

TEST_F(ChatSplitTest, OpeningAnotherChatPutsTheDividerBack) {
  constexpr int kWidth = 1500;
  setInfo(infoOf("g-1", proto::CT_GROUP));
  setInfo(infoOf("g-2", proto::CT_GROUP));
  openChat("g-1", proto::CT_GROUP);
  auto& page = showPage(kWidth);
  // 700 of 1500 is about 0.467, inside the drag limits, so the weight is kept as dragged and
  // differs clearly from the computed 0.28.
  page.split().set_position(700);
  testsupport::drainLoop();
  ASSERT_NEAR(page.split().firstWeight(), 700.0 / kWidth, 1e-9);

  openChat("g-2", proto::CT_GROUP);
  // The result is not checked here; on a timeout the expectations below fail and print the actual
  // values.
  testsupport::runLoopUntil([&] { return std::abs(page.split().firstWeight() - 0.28) < 1e-9; });
  EXPECT_NEAR(page.split().firstWeight(), 0.28, 1e-9);
  EXPECT_NEAR(page.split().get_position(), 0.28 * kWidth, 1.0);
  // The published width also returns to the opening rule: 1050, not the 1080 that the right pane's
  // share would give.
  EXPECT_NEAR(layout_->state().chatAreaWidth, 0.7 * kWidth, 1e-9);
  ASSERT_NE(page.body(), nullptr);
  EXPECT_EQ(page.body()->chat().chatId, "g-2");
}

TEST_F(ChatSplitTest, TheComposerAreaStartsAtEighteenPercentAndIsDraggedUpToHalf) {
  constexpr int kHeight = 1000;
  setInfo(infoOf("g-1", proto::CT_GROUP));
  openChat("g-1", proto::CT_GROUP);
  auto& page = showPage(1200, kHeight);
  ASSERT_NE(page.body(), nullptr);
  auto& vertical = page.body()->split();
  // The height must be allocated before a position means anything, since weights are shares of the
  // extent.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return vertical.extent() == kHeight; }));
  EXPECT_NEAR(vertical.secondWeight(), 0.18, 1e-9);
  // The published height is the bottom area's share less 44 pixels: 180 - 44 = 136 at the start
  // and 500 - 44 = 456 at the upper limit.
  EXPECT_NEAR(layout_->state().composerHeight, kHeight * 0.18 - 44, 1e-9);

  vertical.set_position(200);  // the bottom area would take 80 %
  testsupport::drainLoop();
  EXPECT_NEAR(vertical.secondWeight(), 0.5, 1e-9);
  EXPECT_NEAR(layout_->state().composerHeight, kHeight * 0.5 - 44, 1e-9);

  // New chat information rebuilds the pane at its starting weights.
  auto info = infoOf("g-1", proto::CT_GROUP);
  // The chat stays the same and just this number differs, so it is the new record and not a change
  // of chat that resets the weight. `vertical` is read again afterwards, so the split object
  // itself has to survive the rebuild.
  info.headcount = 9;
  setInfo(info);
  testsupport::drainLoop();
  EXPECT_NEAR(vertical.secondWeight(), 0.18, 1e-9);
}

TEST_F(ChatSplitTest, AResizedWindowGetsTheComputedWeightsAgain) {
  setInfo(infoOf("g-1", proto::CT_GROUP));
  openChat("g-1", proto::CT_GROUP);
  auto& page = showPage(1040, 720);
  auto& vertical = page.body()->split();
  // Both dividers are first moved to shares that the limits allow, 500 / 1040 = 0.48 and 320 / 720
  // = 0.44 for the bottom. Without that, the later checks could not tell a reset from weights that
  // never changed.
  page.split().set_position(500);
  vertical.set_position(400);
  testsupport::drainLoop();

  window_->resize(1600, 1000);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return vertical.extent() == 1000; }));
  testsupport::drainLoop();
  // 420 / 1600 = 0.2625, a width on the slope between 1400 and 1680.
  EXPECT_NEAR(page.split().firstWeight(), 0.2625, 1e-9);
  Gtk::Widget& left = *page.split().get_child1();
  auto& bottom = page.body()->bottomArea();
  // Weights can be right before the widgets have their new sizes, so this polls the allocations:
  // 420 pixels on the left and 180 at the bottom, give or take two.
  testsupport::runLoopUntil([&] {
    return std::abs(left.get_allocated_width() - 420) <= 2 &&
           std::abs(bottom.get_allocated_height() - 180) <= 2;
  });
  EXPECT_NEAR(left.get_allocated_width(), 0.2625 * 1600, 2.0);
  EXPECT_NEAR(vertical.secondWeight(), 0.18, 1e-9);
  EXPECT_NEAR(bottom.get_allocated_height(), 0.18 * 1000, 2.0);
}

TEST_F(ChatSplitTest, AComposerAreaTallerThanItsShareIsNeverCut) {
  chat::chatPageSlots().composerInputArea = [](core::Container&, const chat::ChatRef&) {
    auto* input = Gtk::make_managed<Gtk::Box>();
    // -1 leaves the width to the layout; just the minimum height of 150 is fixed.
    input->set_size_request(-1, 150);
    return input;
  };
  setInfo(infoOf("g-1", proto::CT_GROUP));
  openChat("g-1", proto::CT_GROUP);
  auto& page = showPage(1040, 720);
  auto& vertical = page.body()->split();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return vertical.extent() == 720; }));
  testsupport::drainLoop();
  // 18 % of 720 is 130 pixels: the list gives the composer the rest of its 150, so the
  // composer ends within the split (the divider settles in the frame after a restore).
  auto& bottom = page.body()->bottomArea();
  const auto bottomEnd = [&] {
    int x = 0, y = 0;
    // Finds the bottom area's top edge in the split's coordinates; adding its height gives its
    // lower edge. The height alone would not show a cut, because a widget can be allocated in full
    // and still reach past its parent.
    bottom.translate_coordinates(vertical, 0, 0, x, y);
    return y + bottom.get_allocated_height();
  };
  testsupport::runLoopUntil([&] { return bottomEnd() <= vertical.get_allocated_height(); },
                            std::chrono::seconds(2));
  // Both checks are needed: the composer has its full height, and all of it lies inside the split.
  EXPECT_GE(bottom.get_allocated_height(), 150);
  EXPECT_LE(bottomEnd(), vertical.get_allocated_height());
}

TEST(PlaceMessageArea, BoardAndLlmElementsFollowTheTable) {
  using A = chat::MessageAreaPlacement::Anchored;
  struct Case {
    bool expanded, empty, open;
    bool boardTop, llmTop;
    A anchored;
  };
  // In these six rows the board is on top exactly when `expanded` is set, and the LLM element
  // exactly when `empty` and `open` both are. Whatever is not on top is anchored, so the first row
  // anchors both and the fourth nothing.
  const Case cases[] = {
      {false, false, false, false, false, A::llmAndBoard},
      {false, true, true, false, true, A::board},
      {true, true, false, true, false, A::llm},
      {true, true, true, true, true, A::nothing},
      {true, false, false, true, false, A::llm},
      {true, false, true, true, false, A::llm},
  };
  for (const Case& c : cases) {
    const auto p = chat::placeMessageArea(c.expanded, c.empty, c.open);
    // The three flags are printed as digits, so a failure in the second row reads 011.
    EXPECT_EQ(p.boardOnTop, c.boardTop) << c.expanded << c.empty << c.open;
    EXPECT_EQ(p.llmOnTop, c.llmTop) << c.expanded << c.empty << c.open;
    EXPECT_EQ(p.anchored, c.anchored) << c.expanded << c.empty << c.open;
  }
}

}  // namespace
}  // namespace chatpagetest
