// The new-version notice: its notes, its pill, the download button and the shell's slot.
#include <gtest/gtest.h>

#include "app/root/navigator.h"
#include "app/shell/shell_slots.h"
#include "features/me/install.h"
#include "features/me/views/new_version_dialog.h"
#include "tests/features/me/dashboard/dashboard_env.h"
#include "ui/theme/palette.h"

namespace {

using namespace std::chrono_literals;

// The notes arrive with a backslash and an n as two characters, and that pair becomes a break
// wherever it stands. The path C:\new\next is therefore broken in two places, which is accepted. A
// single backslash at the end has no n after it and stays, and markup is not touched.
TEST(NewVersionNotes, BackslashNBecomesALineBreakAndNothingElseChanges) {
  const struct {
    const char* notes;
    const char* shown;
  } cases[] = {
      {"修复问题\\n\\n优化体验", "修复问题\n\n优化体验"},  // two in a row: an empty line
      {"第一行\n第二行", "第一行\n第二行"},                // real breaks stay
      {"", ""},
      {"路径 C:\\new\\next", "路径 C:\new\next"},
      {"结尾\\", "结尾\\"},
      {"<b>加粗</b> & 1", "<b>加粗</b> & 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(me::versionNotesText(c.notes), c.shown) << c.notes;
}

class NewVersionTest : public dashtest::DashboardEnv {};

// The dialog must outlive its download button: two clicks launch the home page twice and the route
// is still open. Only the close button ends it.
TEST_F(NewVersionTest, DownloadOpensTheHomePageEachTimeAndTheDialogStays) {
  auto route = me::showNewVersionDialog(*page_, "2.3.1", "<b>新功能</b>\\n修复");
  uitest::settle();
  auto* dialog = topAs<me::NewVersionDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->versionPill().get_text(), "V2.3.1");
  // Plain text: the tags show as written.
  EXPECT_EQ(dialog->notesLabel().get_text(), "<b>新功能</b>\n修复");
  EXPECT_FALSE(dialog->notesLabel().get_use_markup());

  dialog->downloadButton().clicked();
  dialog->downloadButton().clicked();
  ASSERT_TRUE(waitFor([&] { return launched_.size() == 2; }));
  const std::string home = std::string("https://") + dashtest::kWebHost + "/";
  EXPECT_EQ(launched_, (std::vector<std::string>{home, home}));
  EXPECT_TRUE(route->isOpen());

  canLaunch_ = false;
  dialog->downloadButton().clicked();
  // A refused launch gives nothing to wait for, so the loop runs for a fixed time before the count
  // is checked again.
  testsupport::runLoopUntil([] { return false; }, 150ms);
  EXPECT_EQ(launched_.size(), 2u);

  dialog->closeButton().clicked();
  uitest::settle();
  EXPECT_FALSE(route->isOpen());
}

// Thirty notes are far more than fit. The dialog must keep its fixed height, and the notes must
// give way instead of pushing the buttons down.
TEST_F(NewVersionTest, LongNotesAreCutAboveTheButtons) {
  std::string notes;
  for (int i = 1; i <= 30; ++i) notes += "第" + std::to_string(i) + "条更新说明\\n";
  me::showNewVersionDialog(*page_, "10.0.0", notes);
  uitest::settle();
  auto* dialog = topAs<me::NewVersionDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->get_allocated_height(), me::kNewVersionHeight);
  int x = 0;
  int notesBottom = 0;
  // The bottom edge is taken from the label's parent, because the label itself may be taller than
  // the part that shows. The point (0, height) of the parent is turned into the dialog's
  // coordinates to compare it with the button's top; x is not used.
  dialog->notesLabel().get_parent()->translate_coordinates(
      *dialog, 0, dialog->notesLabel().get_parent()->get_allocated_height(), x, notesBottom);
  int buttonTop = 0;
  dialog->downloadButton().translate_coordinates(*dialog, 0, 0, x, buttonTop);
  EXPECT_LE(notesBottom, buttonTop);
  snap("new_version_long", ui::palette().background);
}

// The slots are shared by the process, so they are emptied before install() fills them and again
// at the end.
TEST_F(NewVersionTest, TheShellsUpdateCheckOpensItOverTheRootWindow) {
  app::shellSlots() = app::ShellSlots{};
  me::install();
  ASSERT_TRUE(app::shellSlots().showNewVersionDialog);
  // The slot takes just a version and notes, no parent, so a navigator is placed in the window
  // before it is called.
  auto* navigator = Gtk::make_managed<app::Navigator>();
  page_->pack_start(*navigator, Gtk::PACK_EXPAND_WIDGET);
  navigator->show();
  uitest::settle();
  app::shellSlots().showNewVersionDialog("2.3.1", "1. 新增仪表盘\\n2. 修复若干问题");
  uitest::settle();
  auto* dialog = topAs<me::NewVersionDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->notesLabel().get_text(), "1. 新增仪表盘\n2. 修复若干问题");
  snap("new_version", ui::palette().background);
  app::shellSlots() = app::ShellSlots{};
}

}  // namespace
