// The send-to confirmation: its size text, the main Enter key right after opening, and
// which action each way of closing runs.
#include <gdk/gdkkeysyms.h>

#include <fstream>
#include <string>
#include <vector>

#include "features/chat/send_to_confirm_dialog.h"
#include "tests/features/chat/message_dialogs/dialogs_test_env.h"
#include "tests/support/synth_keys.h"
#include "tests/ui/images/image_env.h"
#include "ui/theme/assets.h"
#include "ui/theme/palette.h"

namespace {

// Checks the size text directly, then opens the confirmation with callbacks that only count, so
// each way of closing is read as a pair of numbers. The fixture fills in a conversation, file name
// and size, and sends keys to the window as a keyboard would. The counters belong to the fixture,
// so a test that opens several dialogs resets them between rounds.
TEST(SendToSizeText, DecimalKilobytesUpToAMillionThenMegabytes) {
  struct Case {
    std::int64_t bytes;
    const char* text;
  };
  // The unit is 1000 and not 1024: 999 bytes are 0.999 and round to "1.00K". Exactly a million
  // still counts as kilobytes, and one byte more changes the unit.
  for (const auto& c : std::vector<Case>{{0, "0.00K"},
                                         {999, "1.00K"},
                                         {1000000, "1000.00K"},
                                         {1000001, "1.00M"},
                                         {1500000, "1.50M"}}) {
    EXPECT_EQ(chat::sendToSizeText(c.bytes), c.text) << c.bytes;
  }
}

class SendToConfirmTest : public dialogstest::DialogsTest {
 protected:
  std::shared_ptr<ui::DialogRoute> open(chat::SendToConfirmArgs args = {}) {
    args.conversation.conversationName = "读书会";
    // An empty name and a size of zero stand for "not given", so neither can be shown through this
    // helper.
    if (args.fileName.empty()) args.fileName = "报告.pdf";
    if (args.fileSize == 0) args.fileSize = 1500000;
    // Set last, so callbacks passed in by a test would be overwritten.
    args.onConfirm = [this] { ++confirmed_; };
    args.onCancel = [this] { ++cancelled_; };
    auto route = chat::showSendToConfirmDialog(*content_, std::move(args));
    uitest::settle();
    return route;
  }
  void press(guint keyval) {
    // The key goes to the window and not to a button, so what it does depends on where the dialog
    // has put the focus.
    testsupport::pressKey(window_->window().get_window()->gobj(), keyval);
    uitest::settle();
  }

  int confirmed_ = 0;
  int cancelled_ = 0;
};

TEST_F(SendToConfirmTest, TheMainEnterKeyConfirmsRightAfterOpeningAndTheKeypadOneDoesNot) {
  auto route = open();
  auto* dialog = topDialogWidget<chat::SendToConfirmDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(uitest::findLabel(*dialog, "发送到：读书会"), nullptr);
  EXPECT_NE(uitest::findLabel(*dialog, "1.50M"), nullptr);
  // The keypad key comes first because the main one closes the dialog.
  press(GDK_KEY_KP_Enter);
  EXPECT_TRUE(route->isOpen());
  EXPECT_EQ(confirmed_, 0);
  press(GDK_KEY_Return);
  EXPECT_FALSE(route->isOpen());
  EXPECT_EQ(confirmed_, 1);
  EXPECT_EQ(cancelled_, 0);
}

TEST_F(SendToConfirmTest, EachWayOfClosingRunsItsOwnAction) {
  struct Case {
    const char* what;
    int confirmed;
    int cancelled;
  };
  for (const auto& c : std::vector<Case>{{"关 闭", 0, 1}, {"确 认", 1, 0}, {"outside", 0, 0}}) {
    SCOPED_TRACE(c.what);
    // Both counters start again in each round, so the expected numbers are those of one dialog.
    confirmed_ = cancelled_ = 0;
    auto route = open();
    if (std::string(c.what) == "outside") {
      uitest::clickAt(*route->layer(), 4, 4);
    } else {
      auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(*route->content(), c.what));
      ASSERT_NE(button, nullptr);
      button->clicked();
    }
    uitest::settle();
    EXPECT_FALSE(route->isOpen());
    // A click outside runs neither callback, so it is not the same as cancelling.
    EXPECT_EQ(confirmed_, c.confirmed);
    EXPECT_EQ(cancelled_, c.cancelled);
    // Enter after closing reaches nothing.
    press(GDK_KEY_Return);
    EXPECT_EQ(confirmed_, c.confirmed);
  }
}

TEST_F(SendToConfirmTest, AMissingFileIconStillOpensTheDialog) {
  testsupport::TempDir empty;
  // Kept so that the variable can be set back to the directory in use before.
  const std::string before = ui::assetDirectory();
  g_setenv("LARKBAY_ASSET_DIR", empty.path().c_str(), TRUE);
  std::shared_ptr<ui::DialogRoute> route;
  EXPECT_NO_THROW(route = open());
  // Restored ahead of the checks, since a failed ASSERT leaves the test at once and later tests
  // would look in the empty directory.
  g_setenv("LARKBAY_ASSET_DIR", before.c_str(), TRUE);
  ASSERT_NE(route, nullptr);
  EXPECT_TRUE(route->isOpen());
  auto* confirm = dynamic_cast<Gtk::Button*>(uitest::findButton(*route->content(), "确 认"));
  ASSERT_NE(confirm, nullptr);
  // The dialog must also still work, not just appear.
  confirm->clicked();
  uitest::settle();
  EXPECT_EQ(confirmed_, 1);
}

TEST_F(SendToConfirmTest, Snapshots) {
  testsupport::TempDir dir;
  const std::string picture = dir.path() + "/photo.png";
  // The stream is a temporary, so the file is written out and closed by the end of this statement,
  // before a dialog reads it.
  std::ofstream(picture, std::ios::binary) << uitest::pngBytes(120, 90, 0xFF5FB5C4);
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const std::string suffix = mode == ui::ChatThemeMode::light ? "_light" : "_dark";
    for (const char* kind : {chat::kSendToImageKind, chat::kSendToFileKind}) {
      // 2048 bytes show as "2.05K". The kind is a C string, so it is made a std::string to compare
      // the text and not the pointers.
      auto route = open({.kind = kind, .imagePath = picture,
                         .fileName = std::string(kind) == "image" ? "photo.png" : "季度报告.pdf",
                         .fileSize = 2048});
      uitest::writeSnapshot(*window_->window().get_child(),
                            std::string("chat/send_to_") + kind + suffix, ui::palette().background);
      route->pop();
      uitest::settle();
    }
  }
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
