// Dragging a tag row by its handle with the real pointer sends the new order.
#include <glib.h>

#include "tests/features/groups/tags/group_tags_env.h"
#include "tests/support/pointer_drag.h"

namespace tagstest {
namespace {

TEST_F(GroupTagsTest, DraggingTheLastRowByItsHandleToTheTop) {
  // The drag needs a real pointer, which xdotool moves; a machine without the program skips the
  // test instead of failing it.
  if (!g_find_program_in_path("xdotool")) GTEST_SKIP() << "no xdotool";
  tags_->putTags(kGroup, {{1, "A", "", "", 3}, {2, "B", "", "", 2}, {3, "C", "", "", 1}});
  groups::GroupTagListPage* page = openList();
  ASSERT_TRUE(waitFor([&] { return page->rowWidget(2) != nullptr; }));
  // The points below are screen coordinates, so a window that still moves would leave them
  // pointing beside the rows.
  testsupport::waitWindowStill(*page);
  Gtk::Widget* firstRow = page->rowWidget(0);
  Gtk::Widget* lastRow = page->rowWidget(2);
  Gtk::Widget* handle = uitest::findByClass(*lastRow, "group-tag-handle");
  ASSERT_NE(handle, nullptr);
  auto top = testsupport::screenCentreOf(*firstRow);
  // Lifts the target from the row's centre to 4 pixels below its top edge: at a height of 48 the
  // centre is 24 down, and 24 - 20 leaves 4. That is above the row's middle, so the drop lands
  // before it.
  top.second -= firstRow->get_allocated_height() / 2 - 4;
  const auto from = testsupport::screenCentreOf(*handle);
  // The target keeps the handle's x, so the pointer travels straight up.
  ASSERT_TRUE(testsupport::runPointerScript(
      testsupport::pointerDragScript(from, {from.first, top.second})));
  ASSERT_TRUE(waitRequests(standin::kGroupTagSortEndpoint, 1));
  // Weights fall from the number of tags to 1, so C, now first of three, gets 3.
  EXPECT_EQ(sentOrder(), (std::vector<std::pair<std::string, std::string>>{
                             {"3", "3"}, {"1", "2"}, {"2", "1"}}));
  EXPECT_TRUE(waitToast(groups::kTagSortDone));
  EXPECT_TRUE(waitFor([&] { return shownTags() == std::vector<std::string>{"C", "A", "B"}; }));
}

}  // namespace
}  // namespace tagstest
