#include <unistd.h>
#include <zip.h>

#include <fstream>
#include <list>

#include "features/composer/stickers/sticker_api.h"
#include "features/composer/stickers/views/sticker_pack_editor_dialog.h"
#include "features/composer/stickers/views/sticker_pack_manager_dialog.h"
#include "tests/features/composer/stickers/sticker_test_env.h"
#include "tests/support/pointer_drag.h"
#include "ui/lists/reorderable_list.h"

namespace stickertest {
namespace {

using composer::StickerPackManagerDialog;

class StickerManagerTest : public StickerTest {
 protected:
  void SetUp() override {
    StickerTest::SetUp();
    // A skip in the base `SetUp` returns from that function alone, so it has to be checked here
    // before the environment is used.
    if (IsSkipped()) return;
    // Created newest first: the list reads 甲, 乙, then the other user's 丙 appended.
    second = stickers->addPack("乙", kMe, {{0, "b", ""}, {0, "b2", "p/b.png"}});
    first = stickers->addPack("甲", kMe, {{0, "a", "p/a.png"}});
    third = stickers->addPack("丙", kOther, {{0, "c", "p/c.gif"}});
    stickers->addToList(kMe, third);
    reload();
    // Opened after the reload, so the rows already exist when a test starts.
    route = composer::openStickerPackManager(*ground);
    manager = dynamic_cast<StickerPackManagerDialog*>(route->content());
    uitest::settle();
  }
  void TearDown() override {
    // The dialog is let go while the environment it lives in still stands; `manager` must not be
    // used after this.
    route.reset();
    StickerTest::TearDown();
  }

  // Reads the provider's list, not the row widgets, so a change here does not yet prove that the
  // rows have been rebuilt.
  std::vector<std::string> shownNames() {
    std::vector<std::string> out;
    for (const auto& p : packList()->state()) out.push_back(p.name);
    return out;
  }

  // Runs a pointer script in the background and the main loop until it has ended.
  void runPointer(const std::string& script) {
    // A failed assertion leaves this helper alone; the calling test runs on.
    ASSERT_TRUE(testsupport::runPointerScript(script));
  }

  // The centre of `widget` on the screen.
  std::pair<int, int> screenCentre(Gtk::Widget& widget) {
    return testsupport::screenCentreOf(widget);
  }

  // Null when the row does not exist or has no handle, so callers check before using it.
  Gtk::Widget* handleOf(int index) {
    Gtk::Widget* row = manager->rowWidget(index);
    return row ? uitest::findByClass(*row, "sticker-manager-handle") : nullptr;
  }

  std::string dragScript(std::pair<int, int> from, std::pair<int, int> to) {
    return testsupport::pointerDragScript(from, to);
  }

  // Writes an archive with the given entry names, replacing an older file of that name. The same
  // picture bytes go into each entry whatever its extension, so "readme.txt" can be told from a
  // picture by its name alone.
  std::string makeZip(const std::string& name, const std::vector<std::string>& entries) {
    const std::string path = dir.file(name);
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (const auto& entry : entries) {
      // libzip does not copy the buffer and reads it when the archive is closed. The bytes must
      // live until then, and a `std::list` does not move its elements as it grows.
      const std::string* bytes = &kept.emplace_back(squarePng(32, 0.2, 0.6, 0.9));
      // The last argument, 0, tells libzip not to free the buffer, which belongs to `kept`.
      zip_source_t* source = zip_source_buffer(archive, bytes->data(), bytes->size(), 0);
      zip_file_add(archive, entry.c_str(), source, ZIP_FL_OVERWRITE);
    }
    zip_close(archive);
    return path;
  }

  // GLib allocates the URI, so it is freed here once the item is built. The size is given as 0,
  // which means a size limit can only be met by the file on disk.
  composer::PickedItem itemOf(const std::string& path, const std::string& name) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    composer::PickedItem item{name, uri, 0};
    g_free(uri);
    return item;
  }

  std::shared_ptr<ui::DialogRoute> route;
  // Borrowed from the content of `route` and valid as long as that dialog is.
  StickerPackManagerDialog* manager = nullptr;
  std::int64_t first = 0, second = 0, third = 0;
  // Owns the picture bytes that libzip points into.
  std::list<std::string> kept;
};

TEST_F(StickerManagerTest, RowsOfferWhatTheirOwnerMay) {
  core::ScopedManualClock clock;  // the pictures' fades end when the test says
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(shownNames(), (std::vector<std::string>{"甲", "乙", "丙"}));
  for (int i = 0; i < 3; ++i) {
    Gtk::Widget* row = manager->rowWidget(i);
    ASSERT_NE(row, nullptr);
    // Rows 0 and 1 are the user's own packs, row 2 is the other user's.
    const bool own = i < 2;
    // A hidden button and a missing one both count as not offered.
    auto visible = [&](const char* label) {
      Gtk::Widget* b = uitest::findButton(*row, label);
      return b && b->get_visible();
    };
    EXPECT_EQ(visible("管理"), own) << i;
    EXPECT_EQ(visible("删除"), own) << i;
    EXPECT_EQ(visible("移除"), !own) << i;
  }
  // 乙 has one sticker without an address, and it still counts.
  EXPECT_NE(uitest::findLabel(*manager->rowWidget(1), "2个表情"), nullptr);
  waitPictures(*manager);
  clock.advance(std::chrono::seconds(1));
  uitest::settle();
  uitest::writeSnapshot(*manager, "composer/sticker_manager_light", 0xFFFFFFFF);
  uitest::usePalette(ui::ChatThemeMode::dark);
  uitest::settle();
  uitest::writeSnapshot(*manager, "composer/sticker_manager_dark", 0xFF111827);
  uitest::usePalette(ui::ChatThemeMode::light);
}

TEST_F(StickerManagerTest, DraggingTheLastByItsHandleToTheTopSendsTheNewOrder) {
  // The drag needs real pointer events, which come from this tool.
  if (!g_find_program_in_path("xdotool")) GTEST_SKIP() << "no xdotool";
  Gtk::Widget* lastHandle = handleOf(2);
  Gtk::Widget* firstRow = manager->rowWidget(0);
  ASSERT_NE(lastHandle, nullptr);
  // Off the handle: a press on the last row's name and the same movement moves nothing.
  Gtk::Widget* lastName = uitest::findLabel(*manager->rowWidget(2), "丙");
  ASSERT_NE(lastName, nullptr);
  auto top = screenCentre(*firstRow);
  // From the centre up by half the height, then 4 pixels back down: just inside the top edge. For
  // a row 60 high that is 26 above its centre.
  top.second -= firstRow->get_allocated_height() / 2 - 4;
  // The control run: the target is the same as in the real drag, so the starting point makes the
  // difference.
  runPointer(dragScript(screenCentre(*lastName), top));
  EXPECT_TRUE(requestsTo(composer::kStickerSortPath).empty());

  // The pointer stays in the handle's column and moves vertically; the target height is the one
  // worked out before.
  runPointer(dragScript(screenCentre(*lastHandle), {screenCentre(*lastHandle).first, top.second}));
  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return !requestsTo(composer::kStickerSortPath).empty(); }));
  const auto sent = nlohmann::json::parse(requestsTo(composer::kStickerSortPath).at(0).body);
  // The new order is 丙, 甲, 乙, and the sort values fall from 3 to 1, so the top row gets the
  // highest.
  EXPECT_EQ(sent.at("sort").get<std::string>(),
            R"([{"id":")" + std::to_string(third) + R"(","sort":"3"},{"id":")" +
                std::to_string(first) + R"(","sort":"2"},{"id":")" + std::to_string(second) +
                R"(","sort":"1"}])");
  // The service must have taken the order before the list shown is compared; otherwise a merely
  // local change could pass.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return stickers->listOf(kMe).front().id == third; }));
  EXPECT_TRUE(testsupport::runLoopUntil([&] {
    return shownNames() == std::vector<std::string>{"丙", "甲", "乙"};
  }));
}

TEST_F(StickerManagerTest, SortRefusalsAndFailuresReload) {
  // Two ways to fail: a refusal whose message is shown as it is, and a broken answer that gets the
  // general text.
  struct Case {
    standin::Reply reply;
    std::string toast;
  } cases[] = {
      {standin::Reply{.body = standin::jsonEnvelope(nullptr, 0, "排序太频繁")}, "排序太频繁"},
      {standin::Reply{500, "text/plain", ""}, "排序失败，请稍后重试"},
  };
  for (const auto& c : cases) {
    toasts->closeAll();
    // The case is captured by value, so the handler holds its own reply for as long as it is
    // installed.
    service->on("POST", composer::kStickerSortPath,
                [c](const standin::RecordedRequest&) { return c.reply; });
    // Counted before the move, so that just a later list request can end the wait below.
    const std::size_t lists = requestsTo(composer::kStickerListPath).size();
    // Calls the list's callback directly and needs no pointer. The second index is the place after
    // removal: 甲 leaves 0 and lands at 2. The new order shows at once, before the service has
    // answered.
    manager->list().onReorder(0, 2);
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"乙", "丙", "甲"}));
    EXPECT_TRUE(waitToast(c.toast));
    // The reload puts the service's order back.
    EXPECT_TRUE(testsupport::runLoopUntil(
        [&] { return requestsTo(composer::kStickerListPath).size() > lists; }));
    EXPECT_TRUE(testsupport::runLoopUntil([&] {
      return shownNames() == std::vector<std::string>{"甲", "乙", "丙"};
    }));
  }
  // Turns an insertion slot into an index once the dragged row is out. Moving up keeps the slot,
  // so 2 to 0 stays 0. Moving down loses one, so slot 3, behind the last of three rows, becomes 2
  // for row 0.
  EXPECT_EQ(ui::ReorderableList::indexAfterRemoval(2, 0), 0);
  EXPECT_EQ(ui::ReorderableList::indexAfterRemoval(0, 3), 2);
  EXPECT_EQ(ui::ReorderableList::indexAfterRemoval(1, 1), 1);
}

TEST_F(StickerManagerTest, CreateTrimsTheNameAndOpensTheEditor) {
  click(*manager, "新建");
  answerName("   ");
  EXPECT_EQ(lastNameHint, "请输入表情包名称");
  // Gives a request the chance to go out, so that finding none means something.
  testsupport::drainLoop();
  EXPECT_TRUE(requestsTo(composer::kStickerCreatePackPath).empty());

  click(*manager, "新建");
  answerName("  新的包 ");
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !requestsTo(composer::kStickerCreatePackPath).empty(); }));
  EXPECT_EQ(nlohmann::json::parse(requestsTo(composer::kStickerCreatePackPath)[0].body),
            (nlohmann::json{{"name", "新的包"}}));
  EXPECT_TRUE(waitToast("创建成功"));
  // The editor shows the pack once the list holds it, so dialog, pack and name are awaited
  // together. The top dialog is fetched anew on each turn.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    auto* editor = dynamic_cast<composer::StickerPackEditorDialog*>(topDialog());
    return editor && editor->showsPack() && uitest::findLabel(*editor, "新的包");
  }));
  EXPECT_EQ(shownNames().front(), "新的包");
}

TEST_F(StickerManagerTest, ImportProposesTheStemAndReportsTheCount) {
  const std::string path = makeZip("旅行表情.zip", {"a.png", "b.png", "c.gif", "readme.txt"});
  zipPick = {itemOf(path, "旅行表情.zip")};
  click(*manager, "导入");
  // `false` declines the name question. The proposed name is the file name without ".zip", and
  // nothing may be uploaded or sent after declining.
  answerName("", false);
  EXPECT_EQ(lastNameShown, "旅行表情");
  testsupport::drainLoop();
  EXPECT_TRUE(store->objects().empty());
  EXPECT_TRUE(requestsTo(composer::kStickerImportPackPath).empty());

  click(*manager, "导入");
  answerName(" 旅行 ");
  // Three of the four entries are pictures by name; "readme.txt" is the one skipped.
  ASSERT_TRUE(waitToast("成功导入 3 个表情。1 个文件不是图片，已跳过"));
  EXPECT_FALSE(manager->importing());
  EXPECT_FALSE(toasts->loadingShown());
  const auto sent = nlohmann::json::parse(requestsTo(composer::kStickerImportPackPath).at(0).body);
  EXPECT_EQ(sent.at("name"), "旅行");
  const std::string key = sent.at("fileKey").get<std::string>();
  EXPECT_EQ(key.rfind("stickerZip/", 0), 0u);
  // 11 characters of prefix, then 32 and 4 more: 47 in all.
  EXPECT_EQ(key.size(), std::string("stickerZip/").size() + 32 + 4);
  EXPECT_TRUE(store->objects().count(key));
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return shownNames().front() == "旅行"; }));

  // What the service reports is shown as it comes.
  for (const auto& [fail, toast] : std::vector<std::pair<nlohmann::json, std::string>>{
           {"3 个文件过大", "成功导入 12 个表情。3 个文件过大"},
           {"", "成功导入 12 个表情"},
           {nullptr, "成功导入 12 个表情"}}) {
    toasts->closeAll();
    service->onJson("POST", composer::kStickerImportPackPath,
                    {{"successCount", 12}, {"failMsg", fail}});
    // `kept` grows with each archive, so the entry names differ from round to round. The content
    // does not decide the outcome here, as the answer is scripted.
    zipPick = {
        itemOf(makeZip("十二.zip", {"n" + std::to_string(kept.size()) + ".png"}), "十二.zip")};
    click(*manager, "导入");
    answerName("十二个");
    EXPECT_TRUE(waitToast(toast)) << toast;
  }
  // A failed upload or answer.
  toasts->closeAll();
  service->on("POST", composer::kStickerImportPackPath, [](const standin::RecordedRequest&) {
    return standin::Reply{500, "text/plain", ""};
  });
  zipPick = {itemOf(makeZip("坏.zip", {"bad.png"}), "坏.zip")};
  click(*manager, "导入");
  answerName("坏的");
  EXPECT_TRUE(waitToast("导入失败，请重试"));
  // The flag has to fall after a failure as well as after a success.
  EXPECT_FALSE(manager->importing());
}

TEST_F(StickerManagerTest, ArchivesUpTo40MiBPass) {
  const std::string path = dir.file("大.zip");
  for (std::int64_t size : {composer::kStickerZipMaxBytes, composer::kStickerZipMaxBytes + 1}) {
    { std::ofstream(path, std::ios::binary | std::ios::trunc); }
    // `truncate` extends the file to the wanted length without writing 40 MiB of data.
    ASSERT_EQ(truncate(path.c_str(), size), 0);
    zipPick = {itemOf(path, "大.zip")};
    toasts->closeAll();
    click(*manager, "导入");
    // At exactly the limit the name question appears and is declined. One byte more ends in the
    // toast, and the manager stays the one open dialog.
    if (size == composer::kStickerZipMaxBytes) {
      answerName("", false);
      EXPECT_EQ(lastNameShown, "大");
      EXPECT_FALSE(toastShown("压缩包不能超过40MB"));
    } else {
      EXPECT_TRUE(waitToast("压缩包不能超过40MB"));
      EXPECT_EQ(openDialogCount(), 1u);
    }
  }
  EXPECT_TRUE(store->objects().empty());
}

TEST_F(StickerManagerTest, RemoveAndDeleteAskFirst) {
  Gtk::Widget* otherRow = manager->rowWidget(2);
  click(*otherRow, "移除");
  confirm();
  EXPECT_TRUE(waitToast("移除成功"));
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return shownNames().size() == 2; }));
  // The reload rebuilds the rows, so row 0 may be missing for a moment although the list is
  // already right.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return manager->rowWidget(0) != nullptr; }));
  click(*manager->rowWidget(0), "删除");
  confirm();
  EXPECT_TRUE(waitToast("删除成功"));
  EXPECT_TRUE(
      testsupport::runLoopUntil([&] { return shownNames() == std::vector<std::string>{"乙"}; }));
  // Deleting takes the pack itself off the service, not just its place in the user's list.
  EXPECT_EQ(stickers->pack(first), nullptr);
}

}  // namespace
}  // namespace stickertest
