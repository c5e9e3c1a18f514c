#include <gdkmm/pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "core/config/media_config.h"
#include "core/config/media_urls.h"
#include "core/config/settings.h"
#include "features/community/views/community_report_dialog.h"
#include "features/files/object_store_region.h"
#include "features/files/upload_key.h"
#include "tests/features/community/post_sheets/sheets_env.h"
#include "tests/support/file_chooser.h"
#include "tests/support/loop.h"
#include "tests/support/standin_object_store.h"
#include "tests/ui/support/ui_test.h"

namespace sheetstest {
namespace {

class ReportDialogTest : public SheetsTest {
 protected:
  void SetUp() override {
    // With 0 GTK shows its own file chooser instead of going through the desktop portal, which
    // would put the window in another process. Set before the base fixture starts the UI.
    g_setenv("GTK_USE_PORTAL", "0", TRUE);
    SheetsTest::SetUp();
    // A skipped test stops here with store_ still null; TearDown takes that as the sign that there
    // are no settings or files to undo.
    if (IsSkipped()) return;
    saved_ = core::settings();
    store_ = std::make_unique<standin::StandinObjectStore>(*service_);
    store_->serveTokenEndpoints();
    core::Settings s = core::settings();
    s.objectStoreUploadHost = "";
    s.objectStoreRegionHost = store_->regionHost();
    s.imageCdnBase = service_->baseUrl() + "cdn/image/";
    core::setSettings(s);
    // Both resets follow setSettings(), so that addresses worked out from an earlier test's
    // settings are not carried into this one.
    core::resetCdnBases();
    files::clearRegionCache();
    dir_ = g_dir_make_tmp("report-XXXXXX", nullptr);
  }

  void TearDown() override {
    // Closes a chooser that a failed test left open, before the base fixture pops the dialog that
    // opened it.
    testsupport::cancelFileChooser();
    SheetsTest::TearDown();
    if (!store_) return;
    core::setSettings(saved_);
    core::resetCdnBases();
    files::clearRegionCache();
    store_.reset();
    // g_rmdir() removes only an empty folder, so the pictures go first. A test may have deleted
    // one itself; the failed g_remove() is simply ignored.
    for (const std::string& path : written_) g_remove(path.c_str());
    g_rmdir(dir_.c_str());
  }

  // A small picture in the test's folder.
  std::string writePicture(const std::string& name, guint32 rgba) {
    // The colour is 0xRRGGBBAA, so 0xff0000ff is opaque red. Two pictures of one size but
    // different colours differ in content, and therefore in MD5 key.
    auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, true, 8, 40, 30);
    pixbuf->fill(rgba);
    const std::string path = dir_ + "/" + name;
    pixbuf->save(path, "png");
    written_.push_back(path);
    return path;
  }

  community::ReportForm& open(const std::string& subject = "帖子\n标题", int typ = 1,
                              std::int64_t id = kPost) {
    route_ = community::openCommunityReportDialog(host(), subject, typ, id);
    settle();
    auto* form = dynamic_cast<community::ReportForm*>(
        uitest::findByClass(*route_->content(), "report-dialog"));
    // ASSERT_NE needs a function returning void, so this helper can only use the non-fatal form;
    // fill() and pick() return nothing and use ASSERT.
    EXPECT_NE(form, nullptr);
    return *form;
  }

  void fill(community::ReportForm& form, const std::string& reason, const std::string& text) {
    // The menu is looked up only after the click and a turn of the loop, since it is the click
    // that brings it up. The text is written last and replaces whatever the field held.
    form.reasonBox().clicked();
    settle();
    ASSERT_NE(form.reasonMenu(), nullptr);
    auto* entry = dynamic_cast<Gtk::Button*>(uitest::findButton(*form.reasonMenu(), reason));
    ASSERT_NE(entry, nullptr);
    entry->clicked();
    form.contentField().get_buffer()->set_text(text);
    settle();
  }

  // Picks `path` in the chooser the tile opens; empty: cancels it.
  void pick(community::ReportForm& form, const std::string& path) {
    form.evidenceTile().clicked();
    if (path.empty()) {
      ASSERT_TRUE(testsupport::runLoopUntil([] { return testsupport::visibleFileChooser(); }));
      testsupport::cancelFileChooser();
      // Waits until the chooser has really gone, so that a following pick() cannot mistake this
      // one for its own.
      testsupport::runLoopUntil([] { return !testsupport::visibleFileChooser(); });
    } else {
      ASSERT_TRUE(testsupport::chooseInFileChooser(path));
    }
    settle();
  }

  core::Settings saved_;
  std::unique_ptr<standin::StandinObjectStore> store_;
  std::string dir_;
  std::vector<std::string> written_;
};

TEST_F(ReportDialogTest, TheReasonIsCheckedBeforeTheText) {
  auto& form = open();
  EXPECT_EQ(form.titleLabel().get_text(), "帖子 标题");
  EXPECT_EQ(form.reasonText().get_text(), "请选择");
  form.submitButton().clicked();
  settle();
  EXPECT_EQ(toasts(), (std::vector<std::string>{"请选择举报原因"}));

  // Typing first, choosing then: the text stays.
  form.contentField().get_buffer()->set_text("   ");
  fill(form, "开盒网暴", "");
  EXPECT_EQ(form.reasonText().get_text(), "开盒网暴");
  // The reason is set and fill() left the text empty, so this submit passes the first check and
  // stops at the second, still without a request.
  form.submitButton().clicked();
  settle();
  EXPECT_EQ(lastToast(), "请填写举报内容");
  EXPECT_EQ(asked(standin::kCommunityReportPath), 0u);

  // Blanks count as a description.
  form.contentField().get_buffer()->set_text("   ");
  form.submitButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "举报成功"; }));
  const auto sent = bodiesOf(standin::kCommunityReportPath);
  ASSERT_EQ(sent.size(), 1u);
  // The typ and id are the defaults of open(). Without a picture the url is sent as an empty
  // string rather than left out.
  EXPECT_EQ(sent[0], (Json{{"typ", 1}, {"id", kPost}, {"content", "   "}, {"url", ""},
                           {"reason", "开盒网暴"}}));
  EXPECT_FALSE(route_->isOpen());
  EXPECT_FALSE(toasts_->loadingShown());
  EXPECT_EQ(community::reportReasons().size(), 9u);
}

TEST_F(ReportDialogTest, AnImageIsUploadedAndItsFullAddressSent) {
  const std::string first = writePicture("first.png", 0xff0000ff);
  const std::string second = writePicture("second.jpeg.png", 0x00ff00ff);
  auto& form = open("一条\n评论", 2, 701);
  pick(form, first);
  EXPECT_EQ(form.evidencePath(), first);
  // A cancelled picker keeps the image.
  pick(form, "");
  EXPECT_EQ(form.evidencePath(), first);
  // The path is stored as soon as the chooser answers, while the preview may need further turns of
  // the loop.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return form.tileHasPicture(); }));
  pick(form, second);
  EXPECT_EQ(form.evidencePath(), second);

  fill(form, "垃圾广告", "广告刷屏");
  form.submitButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !route_->isOpen(); }));
  const auto sent = bodiesOf(standin::kCommunityReportPath);
  ASSERT_EQ(sent.size(), 1u);
  // The key is the MD5 of the file's bytes plus the last extension: second.jpeg.png gives
  // <md5>.png, not .jpeg. Hashing the second picture also proves that it replaced the first.
  const std::string key = files::md5HexOfFile(second) + ".png";
  EXPECT_EQ(sent[0]["url"], core::imageUrlForKey(key));
  // Spells out the address from the imageCdnBase set in SetUp, so the check does not rest on
  // imageUrlForKey() alone.
  EXPECT_EQ(sent[0]["url"], service_->baseUrl() + "cdn/image/" + key);
  EXPECT_EQ(sent[0]["typ"], 2);
  EXPECT_EQ(sent[0]["id"], 701);
  EXPECT_EQ(store_->objects().count(key), 1u);
  EXPECT_EQ(lastToast(), "举报成功");
  EXPECT_FALSE(toasts_->loadingShown());
}

TEST_F(ReportDialogTest, ARefusedOrUndeliveredReportKeepsTheDialog) {
  struct Outcome {
    int code;
    const char* msg;
    bool failing;
    const char* toast;
  };
  // A refusal shows the service's own message; one with an empty message falls back to the general
  // text. The last row keeps code 1, the accepting one, so that only the failing flag can make it
  // fail.
  const Outcome outcomes[] = {
      {0, "您已举报过该内容", false, "您已举报过该内容"},
      {-1, "", false, "举报失败，请稍后重试"},
      {1, "", true, "举报失败，请稍后重试"},
  };
  auto& form = open();
  fill(form, "辱骂攻击", "骂人");
  for (const Outcome& o : outcomes) {
    community_->setCode(standin::kCommunityReportPath, o.code, o.msg);
    community_->setFailing(standin::kCommunityReportPath, o.failing);
    // Two rows expect the same toast, so the toast cannot tell one round from the next. The
    // request count can: it goes 0 to 1, 1 to 2, 2 to 3.
    const std::size_t before = asked(standin::kCommunityReportPath);
    form.submitButton().clicked();
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return asked(standin::kCommunityReportPath) == before + 1 && !form.submitting();
    }));
    settle();
    EXPECT_EQ(lastToast(), o.toast) << o.code;
    EXPECT_TRUE(route_->isOpen());
    EXPECT_FALSE(toasts_->loadingShown());
    EXPECT_EQ(form.selectedReason(), "辱骂攻击");
    EXPECT_EQ(form.content(), "骂人");
  }
  EXPECT_TRUE(community_->reports().empty());
}

TEST_F(ReportDialogTest, AnUnreadableOrUnstoredImageSendsNothing) {
  const std::string path = writePicture("gone.png", 0x0000ffff);
  auto& form = open();
  pick(form, path);
  fill(form, "其他", "说明");
  // Deleting the file after it was picked makes the read at submit fail, which shows that
  // submitting needs the file itself and not just the preview.
  g_remove(path.c_str());
  form.submitButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return lastToast() == "图片读取失败"; }));
  EXPECT_FALSE(toasts_->loadingShown());
  EXPECT_TRUE(route_->isOpen());
  EXPECT_EQ(form.evidencePath(), path);
  EXPECT_EQ(form.content(), "说明");

  // A store that refuses the upload: the overlay closes, nothing else happens.
  const std::string again = writePicture("again.png", 0x0000ffff);
  // Sets the path directly, without the chooser. The reason and text from the failed attempt are
  // still in place, so the form can be submitted at once.
  form.setEvidencePath(again);
  store_->refusePuts(true);
  const std::size_t toastCount = toasts().size();
  form.submitButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !form.submitting(); }));
  EXPECT_FALSE(toasts_->loadingShown());
  EXPECT_TRUE(route_->isOpen());
  // Comparing the count catches a repeated toast too, which lastToast() would not reveal. The zero
  // below covers both submits of this test.
  EXPECT_EQ(toasts().size(), toastCount);
  EXPECT_EQ(asked(standin::kCommunityReportPath), 0u);
}

TEST_F(ReportDialogTest, Snapshots) {
  const std::string path = writePicture("evidence.png", 0xe07a5fff);
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    auto& form = open("一篇标题很长很长的帖子，长到一行放不下也要显示省略号才行");
    fill(form, "时政不实信息", "这篇文章内容与事实不符，请核实。");
    // Only the dark picture carries evidence, so the two snapshots also cover the empty and the
    // filled tile.
    if (mode == ui::ChatThemeMode::dark) {
      form.setEvidencePath(path);
      ASSERT_TRUE(testsupport::runLoopUntil([&] { return form.tileHasPicture(); }));
    }
    settle();
    uitest::writeSnapshot(*window_->window().get_child(),
                          std::string("community/report_") +
                              (mode == ui::ChatThemeMode::light ? "light" : "dark"),
                          ui::palette().background);
    EXPECT_LE(form.get_allocated_width(), community::kReportDialogMaxWidth);
    form.closeButton().clicked();
    settle();
    EXPECT_FALSE(route_->isOpen());
  }
  // The palette outlives the test, so light is put back for whatever runs next.
  uitest::usePalette(ui::ChatThemeMode::light);
  EXPECT_EQ(asked(standin::kCommunityReportPath), 0u);
}

}  // namespace
}  // namespace sheetstest
