/*
 * Drives the dialog that previews a sticker pack by its id, from a direct call or through the chat
 * row's slot. The dialog opens at once and asks the service for the pack's detail; its name and
 * its state, addable or already added, appear when the answer is in. Whether a pack counts as
 * added comes from the client's own list, so tests reload that list when they want the dialog to
 * know. Broken or refused details close the dialog with a toast, while a refused add leaves it
 * open.
 */
#include <chrono>

#include "features/chat/views/row_slots.h"
#include "features/composer/stickers/sticker_api.h"
#include "features/composer/stickers/sticker_install.h"
#include "features/composer/stickers/views/sticker_pack_preview_dialog.h"
#include "tests/features/composer/stickers/sticker_test_env.h"

namespace stickertest {
namespace {

using composer::openStickerPackPreview;

class StickerPreviewTest : public StickerTest {
 protected:
  void SetUp() override {
    StickerTest::SetUp();
    if (IsSkipped()) return;
    // One pack with the awkward cases side by side: a very long name, no name, no address, a GIF
    // and an animated file. It belongs to another user and is not put into the signed-in user's
    // list, so it can be added.
    std::vector<standin::StandinSticker> items;
    const char* names[] = {"早安", "一个名字非常非常长的表情", "晚安", "动图", "跳跳", ""};
    const char* keys[] = {"p/1.png", "p/2.png", "", "p/wave.gif", "p/move.tgs", "p/6.png"};
    for (int i = 0; i < 6; ++i) items.push_back({0, names[i], keys[i]});
    otherPack = stickers->addPack("别人的猫咪表情包", kOther, items);
    ownPack = stickers->addPackOf("我的表情", kMe, 3);
  }

  // Waits until the top dialog holds a button or a label with this text. The top dialog is looked
  // up on each turn, since it may change or fill in late. A button is preferred over a label, and
  // null means it never appeared.
  Gtk::Widget* waitShown(const std::string& label) {
    Gtk::Widget* found = nullptr;
    testsupport::runLoopUntil([&] {
      Gtk::Widget* top = topDialog();
      found = top ? uitest::findButton(*top, label) : nullptr;
      if (!found && top) found = uitest::findLabel(*top, label);
      return found != nullptr;
    });
    return found;
  }

  std::int64_t otherPack = 0;
  std::int64_t ownPack = 0;
};

TEST_F(StickerPreviewTest, BothWidthsShowThePackAndItsState) {
  core::ScopedManualClock clock;  // the pictures' fades end when the test says
  // No sticker address is given, which selects the narrow form.
  auto narrow = openStickerPackPreview(*ground, "", otherPack);
  // The detail has to be in before the button checks below; until then a missing button would say
  // nothing.
  ASSERT_NE(waitShown("别人的猫咪表情包"), nullptr);
  Gtk::Widget* dialog = narrow->content();
  int w = 0, h = 0;
  dialog->get_size_request(w, h);
  EXPECT_EQ(w, composer::kPreviewNarrowWidth);
  EXPECT_EQ(h, composer::kPreviewHeight);
  EXPECT_NE(uitest::findButton(*dialog, "添加"), nullptr);
  EXPECT_EQ(uitest::findLabel(*dialog, "已添加"), nullptr);
  waitPictures(*dialog);
  clock.advance(std::chrono::seconds(1));
  uitest::settle();
  uitest::writeSnapshot(*dialog, "composer/sticker_preview_narrow_light", 0xFFFFFFFF);
  uitest::usePalette(ui::ChatThemeMode::dark);
  uitest::settle();
  uitest::writeSnapshot(*dialog, "composer/sticker_preview_narrow_dark", 0xFF111827);
  uitest::usePalette(ui::ChatThemeMode::light);
  // `dialog` still points at the closed preview after this and is not used again until it is set
  // to the wide one.
  narrow->pop();
  uitest::settle();

  // An added pack: "已添加" and no button; with the sticker's address the dialog is wide.
  stickers->addToList(kMe, otherPack);
  reload();
  auto wide = openStickerPackPreview(*ground, service->baseUrl() + "cdn/image/p/1.png", otherPack);
  ASSERT_NE(waitShown("已添加"), nullptr);
  dialog = wide->content();
  dialog->get_size_request(w, h);
  EXPECT_EQ(w, composer::kPreviewWideWidth);
  EXPECT_EQ(uitest::findButton(*dialog, "添加"), nullptr);
  waitPictures(*dialog);
  clock.advance(std::chrono::seconds(1));
  uitest::settle();
  uitest::writeSnapshot(*dialog, "composer/sticker_preview_wide_light", 0xFFFFFFFF);
  uitest::usePalette(ui::ChatThemeMode::dark);
  uitest::settle();
  uitest::writeSnapshot(*dialog, "composer/sticker_preview_wide_dark", 0xFF111827);
  uitest::usePalette(ui::ChatThemeMode::light);
}

TEST_F(StickerPreviewTest, APackStickerInAChatOpensThePreview) {
  // Fills the slot the chat rows call. Without it the slot is empty, which is why it is asserted
  // before the call.
  composer::installStickerPacks();
  ASSERT_TRUE(chat::rowSlots().openStickerPack);
  chat::rowSlots().openStickerPack(*ground, service->baseUrl() + "cdn/image/p/1.png", otherPack);
  ASSERT_NE(waitShown("别人的猫咪表情包"), nullptr);
  int w = 0, h = 0;
  topDialog()->get_size_request(w, h);
  // The slot passes the sticker's address on, and that is what makes the dialog wide.
  EXPECT_EQ(w, composer::kPreviewWideWidth);
  EXPECT_EQ(nlohmann::json::parse(requestsTo(composer::kStickerDetailPath).at(0).body),
            (nlohmann::json{{"id", otherPack}}));
}

TEST_F(StickerPreviewTest, BrokenOrRefusedDetailsCloseWithTheirToast) {
  // The first two answers carry the success code, so their shape alone fails them: one has no
  // user, the other a user that is a text. The third is a refusal whose message is shown as it is.
  struct Case {
    nlohmann::json data;
    int code;
    std::string msg;
    std::string toast;
  } cases[] = {
      {{{"stickerPack", {{"id", 1}, {"name", "x"}}}}, 1, "success", "表情包加载失败，请稍后重试"},
      {{{"user", "不是对象"}, {"stickerPack", {{"id", 1}}}},
       1,
       "success",
       "表情包加载失败，请稍后重试"},
      {nullptr, 0, "该表情包已下架", "该表情包已下架"},
  };
  for (const auto& c : cases) {
    // The first two cases expect the same toast, so the one from the round before must be gone.
    toasts->closeAll();
    service->onJson("POST", composer::kStickerDetailPath, c.data, c.code, c.msg);
    auto route = openStickerPackPreview(*ground, "", otherPack);
    EXPECT_TRUE(waitToast(c.toast)) << c.toast;
    // The dialog closes by itself; the test never pops it.
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return !route->isOpen(); }));
  }
  // No msg at all: the not-found text.
  toasts->closeAll();
  service->on("POST", composer::kStickerDetailPath, [](const standin::RecordedRequest&) {
    return standin::Reply{.body = R"({"code":0})"};
  });
  auto route = openStickerPackPreview(*ground, "", otherPack);
  EXPECT_TRUE(waitToast("表情包不存在或已被删除"));
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return !route->isOpen(); }));
}

TEST_F(StickerPreviewTest, AUserWithoutNicknameLeavesThePackSideEmpty) {
  // A valid answer with a user id but no nickname. It is not an error, so the dialog stays open
  // without the pack's name or its button.
  service->onJson("POST", composer::kStickerDetailPath,
                  {{"user", {{"userId", kOther}}},
                   {"stickerPack", {{"id", otherPack}, {"name", "看不到的包"}}}});
  auto route = openStickerPackPreview(*ground, "", otherPack);
  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return !requestsTo(composer::kStickerDetailPath).empty(); }));
  auto* dialog = dynamic_cast<composer::StickerPackPreviewDialog*>(route->content());
  ASSERT_NE(dialog, nullptr);
  // The checks that follow look for missing widgets, which would also be missing before the
  // answer. Waiting for the user's data shows that the answer has been applied.
  testsupport::runLoopUntil([&] { return dialog->user().contains("userId"); });
  EXPECT_TRUE(dialog->user().contains("userId"));
  EXPECT_EQ(uitest::findLabel(*dialog, "看不到的包"), nullptr);
  EXPECT_EQ(uitest::findButton(*dialog, "添加"), nullptr);
  EXPECT_TRUE(route->isOpen());
}

TEST_F(StickerPreviewTest, AnAnswerAfterClosingIsDropped) {
  service->on("POST", composer::kStickerDetailPath, [this](const standin::RecordedRequest&) {
    // The delay leaves time to close the dialog while the answer is still under way.
    return standin::Reply{
        .body = standin::jsonEnvelope({{"user", {{"nickname", "别人"}}},
                                       {"stickerPack", {{"id", otherPack}, {"name", "迟到的包"}}}}),
        .delay = std::chrono::milliseconds(150)};
  });
  auto route = openStickerPackPreview(*ground, "", otherPack);
  route->pop();
  testsupport::drainLoop();
  // The test gives up its own hold on the route, so it does not keep the dialog alive until the
  // answer comes.
  route.reset();
  // Without a request there would be no late answer, and the test would pass for nothing.
  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return !requestsTo(composer::kStickerDetailPath).empty(); }));
  // A later answer of the same server: the late detail has arrived by the time it does.
  service->on("POST", composer::kStickerListPath, [](const standin::RecordedRequest&) {
    return standin::Reply{
        .body = standin::jsonEnvelope({{"stickerPacks", nlohmann::json::array()}}),
        .delay = std::chrono::milliseconds(400)};
  });
  core::blockOn(composer::listStickerPacks());
  testsupport::drainLoop();
  EXPECT_EQ(openDialogCount(), 0u);
  EXPECT_TRUE(toastTexts().empty());
}

TEST_F(StickerPreviewTest, AddingReloadsAndClosesARefusalStays) {
  // Added on another device: this list does not know yet, the service refuses.
  stickers->addToList(kMe, otherPack);
  auto route = openStickerPackPreview(*ground, "", otherPack);
  Gtk::Widget* add = waitShown("添加");
  ASSERT_NE(add, nullptr);
  // `waitShown` may also return a label; "添加" has to be a button here, as the cast is not checked.
  dynamic_cast<Gtk::Button*>(add)->clicked();
  EXPECT_TRUE(waitToast("已添加过该表情包"));
  EXPECT_TRUE(route->isOpen());
  route->pop();
  testsupport::drainLoop();

  // A pack the list does not hold anywhere, so this time the service accepts it.
  const std::int64_t fresh = stickers->addPack("再来一包", kOther, {{0, "一", "p/1.png"}});
  route = openStickerPackPreview(*ground, "", fresh);
  add = waitShown("添加");
  ASSERT_NE(add, nullptr);
  dynamic_cast<Gtk::Button*>(add)->clicked();
  EXPECT_TRUE(waitToast("添加成功"));
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return !route->isOpen(); }));
  // Success is checked in three places: the dialog has closed, the client's list has been reloaded
  // with the pack, and the service has put it at the end of the user's list.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return packList()->isStickerPackAdded(fresh); }));
  EXPECT_EQ(stickers->listOf(kMe).back().id, fresh);
}

}  // namespace
}  // namespace stickertest
