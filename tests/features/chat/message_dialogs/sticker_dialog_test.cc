// The sticker message dialog: adding by the message's id, a repeat, ids that are no number,
// a failed request, and the row's slot that opens it.
#include <string>
#include <vector>

#include "features/chat/forward_dialog.h"
#include "features/chat/sticker_message_dialog.h"
#include "features/chat/views/row_slots.h"
#include "tests/features/chat/message_dialogs/dialogs_test_env.h"
#include "tests/support/standin_expressions.h"
#include "tests/ui/images/image_env.h"
#include "ui/share/share_services.h"
#include "ui/theme/palette.h"

namespace {

constexpr std::int64_t kStickerId = 55;

class StickerDialogTest : public dialogstest::DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // A skipped base set-up ends this one too, before it touches the service.
    if (IsSkipped()) return;
    expressions_ = std::make_unique<standin::ExpressionsStandin>(*service_);
    images_->serve("stickers/55.png", uitest::pngBytes(160, 160, 0xFFF59E0B));
    expressions_->setKnown({{kStickerId, url()}});
    // Counts how often the dialog asks for the sticker list to be read again.
    chat::expressionSlots().reloadExpressions = [this] { ++reloads_; };
  }
  void TearDown() override {
    // Emptied first, because the callback holds a pointer to this fixture, which does not outlive
    // the test.
    chat::expressionSlots() = {};
    expressions_.reset();
    DialogsTest::TearDown();
  }
  std::string url() const { return images_->url("stickers/55.png"); }

  // Taps "添加" on a dialog for `id` and waits for the toast, if one comes.
  std::vector<std::string> add(const std::string& id, bool expectToast = true) {
    toasts_->closeAll();
    auto route = chat::showStickerMessageDialog(*content_, url(), id);
    uitest::settle();
    auto* dialog = topDialogWidget<chat::StickerMessageDialog>();
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return {};
    dialog->addButton().clicked();
    if (expectToast) {
      EXPECT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
    } else {
      // With no toast expected there is nothing to wait for, so the loop runs for 200 ms to let an
      // unwanted one appear.
      testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(route->isOpen()) << "the dialog stays open";
    // The dialog does not close itself after an answer, so it is closed here before the next try.
    route->pop();
    uitest::settle();
    return toastTexts();
  }

  std::unique_ptr<standin::ExpressionsStandin> expressions_;
  int reloads_ = 0;
};

TEST_F(StickerDialogTest, AddingAnswersWithTheServersWords) {
  EXPECT_EQ(add("55"), std::vector<std::string>{chat::kStickerAdded});
  EXPECT_EQ(reloads_, 1);
  ASSERT_EQ(expressions_->own().size(), 1u);
  EXPECT_EQ(expressions_->own()[0].id, kStickerId);

  EXPECT_EQ(add("55"), std::vector<std::string>{standin::kExpressionExists});
  EXPECT_EQ(reloads_, 1);

  // "5x" starts with a digit and is still turned down, so the whole text has to be a number.
  for (const char* id : {"", "abc", "5x"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(add(id, false).empty());
  }
  // Only the two tries with "55" reached the service; the three bad ids ended in the dialog.
  EXPECT_EQ(expressions_->addRequests(), (std::vector<std::int64_t>{kStickerId, kStickerId}));

  expressions_->setHttpStatus(500);
  EXPECT_EQ(add("55"), std::vector<std::string>{chat::kStickerAddFailed});
  // A failed request does not reload the list either.
  EXPECT_EQ(reloads_, 1);
}

TEST_F(StickerDialogTest, TheRowSlotOpensTheDialogAndSnapshots) {
  // Installing the dialogs changes both of these shared sets, so copies are kept and restored at
  // the end.
  const ui::ShareCardServices saved = ui::shareCardServices();
  const chat::RowSlots savedRows = chat::rowSlots();
  chat::installForwardDialogs();
  ASSERT_TRUE(chat::rowSlots().openStickerMessage);
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    chat::rowSlots().openStickerMessage(*content_, url(), "55");
    uitest::settle();
    ASSERT_NE(topDialogWidget<chat::StickerMessageDialog>(), nullptr);
    // The picture arrives from the stand-in CDN.
    EXPECT_TRUE(testsupport::runLoopUntil(
        [&] { return !images_->requestsTo("stickers/55.png").empty(); }));
    testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    uitest::settle();
    uitest::writeSnapshot(*window_->window().get_child(),
                          mode == ui::ChatThemeMode::light ? "chat/sticker_message_light"
                                                           : "chat/sticker_message_dark",
                          ui::palette().background);
    question()->pop();
    uitest::settle();
  }
  uitest::usePalette(ui::ChatThemeMode::light);
  ui::shareCardServices() = saved;
  chat::rowSlots() = savedRows;
}

}  // namespace
