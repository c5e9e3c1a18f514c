#include "app/menus/context_menu_region.h"
#include "features/composer/stickers/sticker_add.h"
#include "features/composer/stickers/sticker_api.h"
#include "features/composer/stickers/views/sticker_grid.h"
#include "features/composer/stickers/views/sticker_pack_editor_dialog.h"
#include "tests/features/composer/stickers/sticker_test_env.h"

namespace stickertest {
namespace {

using composer::StickerPackEditorDialog;

class StickerEditorTest : public StickerTest {
 protected:
  std::shared_ptr<ui::DialogRoute> open(std::int64_t packId) {
    reload();
    auto route = composer::openStickerPackEditor(*ground, packId);
    uitest::settle();
    return route;
  }
  // Precondition: the route's content is a pack editor. The cast is dereferenced unchecked, so a
  // route of another dialog must not be passed.
  StickerPackEditorDialog& editorOf(const std::shared_ptr<ui::DialogRoute>& route) {
    return *dynamic_cast<StickerPackEditorDialog*>(route->content());
  }
  // Picks `items`, presses "添加表情" and waits for the run's report.
  std::string addAndReport(StickerPackEditorDialog& editor,
                           std::vector<composer::PickedItem> items) {
    // A report left over from an earlier call would end the wait below at once, and several tests
    // call this more than once.
    toasts->closeAll();
    stickerPick = std::move(items);
    click(editor, "添加表情");
    std::string report;
    testsupport::runLoopUntil([&] {
      for (const auto& t : toastTexts()) {
        // `rfind(x, 0) == 0` is a prefix test. The rest of the report varies: "添加失败，请重试" and
        // "添加失败。x.png：..." are both taken by the second prefix.
        if (t.rfind("成功添加", 0) == 0 || t.rfind("添加失败", 0) == 0) report = t;
      }
      // The toast alone is not enough: the run must also have ended, or the loading check that
      // follows could look too early. If the wait gives up, the text comes back as it stands, and
      // an empty one fails the caller's comparison.
      return !report.empty() && !editor.busy();
    });
    EXPECT_FALSE(toasts->loadingShown());
    return report;
  }
  // Names in the order of the add requests, gathered over the whole test. A second run therefore
  // still lists the names of the first.
  std::vector<std::string> addedNames() {
    std::vector<std::string> out;
    for (const auto& r : requestsTo(composer::kStickerAddStickerPath)) {
      out.push_back(nlohmann::json::parse(r.body).at("name").get<std::string>());
    }
    return out;
  }
};

TEST_F(StickerEditorTest, ShowsThePackWithAnimatedStickers) {
  core::ScopedManualClock clock;  // the pictures' fades end when the test says
  // Covers the kinds a grid cell can meet: a still picture, a GIF, an animated file, a long name
  // and a sticker without an address. The one without an address counts too, hence 6/200 below.
  const std::int64_t id = stickers->addPack("我的动图", kMe,
                                            {{0, "点赞", "p/1.png"},
                                             {0, "挥手", "p/wave.gif"},
                                             {0, "跳跳", "p/move.tgs"},
                                             {0, "一个很长很长的表情名字", "p/4.png"},
                                             {0, "空", ""},
                                             {0, "六", "p/6.png"}});
  auto route = open(id);
  auto& editor = editorOf(route);
  ASSERT_TRUE(editor.showsPack());
  EXPECT_NE(uitest::findLabel(editor, "6/200个表情"), nullptr);
  EXPECT_NE(uitest::findLabel(editor, "我的动图"), nullptr);
  // The pictures must have arrived before the clock moves; a fade that began after the one-second
  // step would be caught half way in the snapshot.
  waitPictures(editor);
  clock.advance(std::chrono::seconds(1));
  uitest::settle();
  uitest::writeSnapshot(editor, "composer/sticker_editor_light", 0xFFFFFFFF);
  uitest::usePalette(ui::ChatThemeMode::dark);
  uitest::settle();
  uitest::writeSnapshot(editor, "composer/sticker_editor_dark", 0xFF111827);
  uitest::usePalette(ui::ChatThemeMode::light);
  // The grid asks for the still of a GIF and plays the animated one at its own address.
  bool still = false, lottie = false;
  // `|=` collects over the whole list of requests, so neither the order nor other pictures matter.
  // Just the file name is matched, which leaves the rest of the address free.
  for (const auto& r : imageRequests) {
    still |= r.find("wave.gif") != std::string::npos;
    lottie |= r.find("move.tgs") != std::string::npos;
  }
  EXPECT_TRUE(still);
  EXPECT_TRUE(lottie);

  // Renaming the pack: the current name is offered; the reload shows the new one.
  auto* rename = dynamic_cast<Gtk::Button*>(uitest::findWidget(editor, [](Gtk::Widget& w) {
    // The tooltip identifies the button. The type test stands first so that other widgets are
    // ruled out before their tooltip is read.
    return dynamic_cast<Gtk::Button*>(&w) && w.get_tooltip_text() == "重命名表情包";
  }));
  ASSERT_NE(rename, nullptr);
  rename->clicked();
  // The spaces around the answer must be trimmed: the label awaited at the end has none.
  answerName(" 新名字 ");
  EXPECT_EQ(lastNameShown, "我的动图");
  EXPECT_TRUE(waitToast("重命名成功"));
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return uitest::findLabel(editor, "新名字"); }));
}

TEST_F(StickerEditorTest, TheLimitIsCheckedBeforeThePicker) {
  // A full pack is stopped by the client itself, which is why the picker count must stay at 0.
  const std::int64_t full = stickers->addPackOf("满的", kMe, 200);
  auto route = open(full);
  click(editorOf(route), "添加表情");
  EXPECT_TRUE(waitToast("表情数量上限为200"));
  EXPECT_EQ(stickerPickerOpens, 0);
  // The first dialog is closed and the loop drained before the next opens, so that its leftovers
  // do not mix with the second half.
  route->pop();
  testsupport::drainLoop();

  // 199: every picked file is sent; the service refuses the one beyond 200.
  const std::int64_t almost = stickers->addPackOf("差一个", kMe, 199);
  // With 199 stickers the client lets both files through. a.png takes place 200 and b.png is
  // refused by the service, so the report joins a count of 1 with one entry.
  route = open(almost);
  const std::string report =
      addAndReport(editorOf(route), {file("a.png", 100, 'a'), file("b.png", 100, 'b')});
  EXPECT_EQ(stickerPickerOpens, 1);
  EXPECT_EQ(report, "成功添加 1 个表情。b.png：表情包已满200个表情；");
  // Waited for rather than read at once, since the count in the dialog follows the reloaded list
  // and may come after the toast.
  EXPECT_TRUE(testsupport::runLoopUntil(
      [&] { return uitest::findLabel(editorOf(route), "200/200个表情"); }));
}

TEST_F(StickerEditorTest, FilesAreCheckedOneByOne) {
  const std::int64_t id = stickers->addPackOf("包", kMe, 1);
  auto route = open(id);
  auto& editor = editorOf(route);
  // The limit is inclusive: 2097152 bytes are exactly 2 × 1024 × 1024 and pass. 3145728 / 1048576
  // gives the 3.00 in the entry. The refused file does not hold back the other one.
  EXPECT_EQ(addAndReport(editor, {file("ok.png", 2097152, 'o'), file("big.png", 3145728, 'g')}),
            "成功添加 1 个表情。big.png：超过2MB（当前3.00MB），表情文件需小于2MB；");
  EXPECT_EQ(addedNames(), (std::vector<std::string>{"ok"}));
  const auto sent = nlohmann::json::parse(requestsTo(composer::kStickerAddStickerPath).at(0).body);
  // The add request carries the object key, not a full address. The same key must exist in the
  // store, which ties the request to the upload.
  const std::string key = sent.at("url").get<std::string>();
  EXPECT_EQ(key.rfind("sticker/", 0), 0u);
  EXPECT_EQ(key.substr(key.size() - 4), ".png");
  EXPECT_EQ(sent.at("stickerPackId").get<std::int64_t>(), id);
  EXPECT_TRUE(store->objects().count(key));

  // Names: cut to 10 code points, the extension dropped; a name without a dot kept whole.
  EXPECT_EQ(addAndReport(editor, {file("一二三四五六七八九十甲乙.png", 10, '1'),
                                  file("abcdefghijklm", 10, '2'), file("短", 10, '3')}),
            "成功添加 3 个表情");
  EXPECT_EQ(addedNames(),
            (std::vector<std::string>{"ok", "一二三四五六七八九十", "abcdefghij", "短"}));

  // All refused: the entries alone.
  EXPECT_EQ(addAndReport(editor, {file("x.png", 2097153, 'x'), file("y.gif", 3145728, 'y')}),
            "添加失败。x.png：超过2MB（当前2.00MB），表情文件需小于2MB；"
            "y.gif：超过2MB（当前3.00MB），表情文件需小于2MB；");

  // Not local files: skipped without an entry.
  EXPECT_EQ(addAndReport(editor, {{"remote.png", "https://example.org/remote.png", 5},
                                  {"smb.png", "smb://host/share/smb.png", 5}}),
            "添加失败，请重试");
  // One name from the first run and three from the second: the refused and the skipped files sent
  // no add request.
  EXPECT_EQ(addedNames().size(), 4u);
}

TEST_F(StickerEditorTest, TokenFailuresLeaveTheirTextCut) {
  const std::int64_t id = stickers->addPackOf("包", kMe, 1);
  auto route = open(id);
  auto& editor = editorOf(route);
  // An empty 500 answer has no message to quote, so the entry carries the bracketed text instead.
  service->on("GET", "v1/misc/qiniu-token-sticker", [](const standin::RecordedRequest&) {
    return standin::Reply{500, "text/plain", ""};
  });
  EXPECT_EQ(addAndReport(editor, {file("t.png", 10)}),
            "添加失败。t.png：获取表情上传凭证失败（接口无响应）；");
  const std::string longMsg(70, 'm');
  service->onJson("GET", "v1/misc/qiniu-token-sticker", nullptr, 0, longMsg);
  // The prefix has 11 code points, so with 70 letters the entry has 81. Cut to 60 it keeps the
  // prefix and 49 letters, then gets the dots.
  const std::string entry = std::string("获取表情上传凭证失败：") + longMsg;
  EXPECT_EQ(addAndReport(editor, {file("t.png", 10)}),
            "添加失败。t.png：" + composer::firstCodePoints(entry, 60) + "...；");
  // Without a token the run must stop before registering a sticker, in both cases above.
  EXPECT_TRUE(requestsTo(composer::kStickerAddStickerPath).empty());
}

TEST_F(StickerEditorTest, RenamingAndDeletingStickersThroughTheMenu) {
  const std::int64_t id = stickers->addPack("一个", kMe, {{0, "唯一", "p/1.png"}});
  auto route = open(id);
  auto& editor = editorOf(route);
  // The search takes a region drawn with an opacity above zero; a fully transparent one is passed
  // over.
  auto* region =
      dynamic_cast<app::ContextMenuRegion*>(uitest::findWidget(editor, [](Gtk::Widget& w) {
        auto* r = dynamic_cast<app::ContextMenuRegion*>(&w);
        return r && r->get_opacity() > 0;
      }));
  ASSERT_NE(region, nullptr);
  // Asserted, not expected, because the items are indexed right below.
  ASSERT_EQ(region->items().size(), 2u);
  EXPECT_EQ(*region->items()[0].title, "重命名");
  EXPECT_EQ(*region->items()[1].title, "删除");

  // The handler is called directly, so no menu has to pop up. The same region serves both actions,
  // which relies on its cell outliving the reload after the rename.
  region->onItemSelected(region->items()[0]);
  answerName("改过");
  EXPECT_EQ(lastNameShown, "唯一");
  EXPECT_TRUE(waitToast("重命名成功"));
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return uitest::findLabel(editor, "改过"); }));

  region->onItemSelected(region->items()[1]);
  confirm();
  EXPECT_TRUE(waitToast("删除成功"));
  // The pack is looked up again on each turn, so no pointer is held across a reload of the list.
  EXPECT_TRUE(testsupport::runLoopUntil([&] {
    const auto* pack = packList()->findPack(id);
    return pack && pack->stickers.empty();
  }));
  // The cover came from the one sticker, so it must go empty with it, while the pack itself stays.
  EXPECT_EQ(packList()->findPack(id)->cover, "");
  EXPECT_NE(uitest::findLabel(editor, "0/200个表情"), nullptr);

  // A pack that goes away turns the dialog into the not-found text.
  core::blockOn(composer::deleteStickerPack(id));
  reload();
  uitest::settle();
  EXPECT_FALSE(editor.showsPack());
  EXPECT_NE(uitest::findLabel(editor, "表情包不存在或已被删除"), nullptr);
}

// No fixture is needed: these functions turn text into text without a service or a window.
TEST(StickerText, CutsNeverSplitACharacter) {
  // The emoji takes four bytes in UTF-8 but is one code point, so three characters and the emoji
  // make 4.
  EXPECT_EQ(composer::firstCodePoints("表情包😀名字", 4), "表情包😀");
  EXPECT_EQ(composer::firstCodePoints("ab", 10), "ab");
  // The extension starts at the last dot; earlier dots belong to the name. The next name has 12
  // characters and no dot, so just the cut to 10 applies.
  EXPECT_EQ(composer::stickerNameOfFile("a.b.c.png"), "a.b.c");
  EXPECT_EQ(composer::stickerNameOfFile("无后缀名字也可以很长很长"), "无后缀名字也可以很长");
  EXPECT_EQ(composer::addStickersToastText({0, ""}), "添加失败，请重试");
  EXPECT_EQ(composer::addStickersToastText({2, "a：x；"}), "成功添加 2 个表情。a：x；");
}

}  // namespace
}  // namespace stickertest
