// Dragging an instruction row by its handle with the real pointer sends the new order.
#include <glib.h>

#include "features/groups/group_instruction.h"
#include "tests/features/groups/bots/group_instruction_env.h"
#include "tests/support/pointer_drag.h"
#include "ui/lists/reorderable_list.h"

namespace groupbots {
namespace {

// Drags the third row by its handle above the first with the real pointer, then checks the weights
// sent, the toast and the composer's order. Screen positions are read only once the window is
// still, since the pointer script uses fixed coordinates.
TEST_F(GroupInstructionTest, DraggingTheLastRowByItsHandleToTheTop) {
  if (!g_find_program_in_path("xdotool")) GTEST_SKIP() << "no xdotool";
  open();
  testsupport::waitWindowStill(*page_);
  Gtk::Widget* firstRow = page_->rowWidget(0);
  Gtk::Widget* lastRow = page_->rowWidget(2);
  ASSERT_TRUE(firstRow && lastRow);
  Gtk::Widget* handle = uitest::findByClass(*lastRow, "group-instr-handle");
  ASSERT_NE(handle, nullptr);
  auto top = testsupport::screenCentreOf(*firstRow);
  // Aims 4 pixels below the top edge of the first row. With a height of 48 and a centre at 300,
  // the target is 300 - (24 - 4) = 280, where the row starts at 276.
  top.second -= firstRow->get_allocated_height() / 2 - 4;
  const auto from = testsupport::screenCentreOf(*handle);
  ASSERT_TRUE(testsupport::runPointerScript(testsupport::pointerDragScript(from, {from.first, top.second})));
  ASSERT_TRUE(waitRequests(standin::kGroupInstructionSortEndpoint, 1));
  EXPECT_EQ(sentOrder(), (std::vector<std::pair<std::string, std::string>>{
                             {"103", "3"}, {"101", "2"}, {"102", "1"}}));
  EXPECT_TRUE(waitToast(groups::kInstructionSortDone));
  EXPECT_TRUE(waitFor([&] { return composerNames() == std::vector<std::string>{"C", "A", "B"}; }));
}

}  // namespace
}  // namespace groupbots
