// Reordering a bot's instructions and quick menu with the real pointer on the drag handle
// (xdotool, on the window-manager display).
#include "tests/features/bots/console_lists_env.h"
#include "tests/support/pointer_drag.h"

namespace botstest {
namespace {

class ConsoleDragTest : public ConsoleListsEnv {
 protected:
  void SetUp() override {
    ConsoleListsEnv::SetUp();
    if (IsSkipped()) return;
    if (!g_find_program_in_path("xdotool")) GTEST_SKIP() << "no xdotool";
    testsupport::waitWindowStill(*page_);
  }

  Gtk::Widget* handleOf(bots::ConsoleListPage& page, int index) {
    Gtk::Widget* row = card(page, index);
    return row ? uitest::findByClass(*row, "bots-list-handle") : nullptr;
  }

  // Drags card `from` by its handle to the top edge of the first card, or to the bottom
  // edge of the last one.
  void dragCard(bots::ConsoleListPage& page, int from, bool toTop) {
    Gtk::Widget* handle = handleOf(page, from);
    ASSERT_NE(handle, nullptr);
    const int last = static_cast<int>(page.records().size()) - 1;
    Gtk::Widget* target = card(page, toTop ? 0 : last);
    ASSERT_NE(target, nullptr);
    auto point = testsupport::screenCentreOf(*target);
    const int half = target->get_allocated_height() / 2 - 4;
    point.second += toTop ? -half : half;
    const auto start = testsupport::screenCentreOf(*handle);
    ASSERT_TRUE(testsupport::runPointerScript(
        testsupport::pointerDragScript(start, {start.first, point.second})));
  }
};

TEST_F(ConsoleDragTest, DraggingTheFirstInstructionToTheEndSendsItLast) {
  lists_->putBotInstructions(kListBot, {listInstruction(1, "甲", 1), listInstruction(2, "乙", 2),
                                        listInstruction(3, "丙", 5)});
  bots::BotInstructionListPage* page = openInstructions();
  ASSERT_NE(page, nullptr);
  page->setEditMode(true);
  uitest::settle();
  const std::size_t loads = requestCount(standin::kInstructionWebListEndpoint);

  // Pressing on the name instead of the handle moves nothing.
  Gtk::Widget* name = uitest::findLabel(*card(*page, 0), "甲");
  ASSERT_NE(name, nullptr);
  const auto from = testsupport::screenCentreOf(*name);
  ASSERT_TRUE(testsupport::runPointerScript(
      testsupport::pointerDragScript(from, testsupport::screenCentreOf(*card(*page, 2)))));
  EXPECT_EQ(requestCount(standin::kInstructionSortEndpoint), 0u);
  EXPECT_EQ(openDialog<bots::BotInstructionEditor>(), nullptr);  // dragged off: no tap
  uitest::settle();

  dragCard(*page, 0, false);
  ASSERT_TRUE(waitFor([&] { return requestCount(standin::kInstructionSortEndpoint) == 1; }));
  EXPECT_EQ(lastBody(standin::kInstructionSortEndpoint),
            nlohmann::json::parse(R"([{"id":2,"sort":1},{"id":3,"sort":2},{"id":1,"sort":3}])"));
  ASSERT_TRUE(settled(*page));
  EXPECT_EQ(bots::recordText(page->instructions()[2], "name"), "甲");
  EXPECT_EQ(requestCount(standin::kInstructionWebListEndpoint), loads);
  EXPECT_EQ(composerInstructionNames(), (std::vector<std::string>{"乙", "丙", "甲"}));
}

TEST_F(ConsoleDragTest, DraggingTheLastMenuToTheTopSendsItFirst) {
  lists_->putBotMenus(kListBot, {listMenu(11, "甲", 1, "m-a"), listMenu(12, "乙", 2, "m-b"),
                                 listMenu(13, "丙", 3, "", 1, "x#y")});
  bots::BotMenuListPage* page = openMenus();
  ASSERT_NE(page, nullptr);
  page->setEditMode(true);
  uitest::settle();
  dragCard(*page, 2, true);
  ASSERT_TRUE(waitFor([&] { return requestCount(standin::kMenuSortEndpoint) == 1; }));
  EXPECT_EQ(lastBody(standin::kMenuSortEndpoint),
            nlohmann::json::parse(R"([{"id":13,"sort":1},{"id":11,"sort":2},{"id":12,"sort":3}])"));
  ASSERT_TRUE(settled(*page));
  EXPECT_EQ(bots::recordText(page->menus()[0], "name"), "丙");
  EXPECT_TRUE(toasts().empty());
}

}  // namespace
}  // namespace botstest
