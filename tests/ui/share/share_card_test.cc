#include "ui/share/share_card.h"

#include <gtest/gtest.h>
#include <gtkmm/offscreenwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <fstream>

#include "core/async/launch.h"
#include "core/channels/platform_channel.h"
#include "plugins/file_saver_plugin.h"
#include "tests/ui/text/snapshot.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/share/share_card_dialog.h"
#include "ui/share/share_services.h"
#include "ui/share/share_text.h"

namespace {

using ui::ShareChatType;

constexpr const char* kAnswer =
    R"({"code":1,"msg":"ok","data":{"shareUrl":"https://s.example.cn/","key":"K9","ts":1700000000,"imageKey":"img1"}})";

TEST(ShareText, MatchesTheDialogWording) {
  const ui::ShareLink link{"https://s.example.cn/", "K9", "1700000000", "img"};
  EXPECT_EQ(
      ui::buildShareText("Dev", "123", ShareChatType::group, link),
      "访问链接加入栎桥群聊【Dev】\nhttps://s.example.cn/share?key=K9&ts=1700000000 \n群ID: 123");
  EXPECT_EQ(ui::buildShareText("Helper", "b7", ShareChatType::bot, link),
            "访问链接使用栎桥机器人【Helper】\nhttps://s.example.cn/share?key=K9&ts=1700000000 \n"
            "机器人ID: b7");
  EXPECT_EQ(ui::homepageAddress("https://www.example.cn", "123", ShareChatType::group, "u1"),
            "https://www.example.cn/group/homepage/123?userId=u1");
  EXPECT_EQ(ui::homepageAddress("https://www.example.cn/", "b7", ShareChatType::bot, "u1"),
            "https://www.example.cn/bot/homepage/b7?userId=u1");
}

TEST(ShareText, ReadsTheAnswerInOrderAndStopsAtTheFirstMissingPart) {
  struct Case {
    const char* name;
    std::string body;
    bool loaded;
    bool hasText;
  };
  const std::vector<Case> cases = {
      {"full answer", kAnswer, true, true},
      {"empty body", "", false, false},
      {"no data", R"({"code":1})", false, false},
      {"no imageKey", R"({"data":{"shareUrl":"u/","key":"k","ts":"1"}})", false, false},
      {"empty imageKey: no card, text",
       R"({"data":{"shareUrl":"u/","key":"k","ts":"1","imageKey":""}})", false, true},
      {"no shareUrl: card, no text", R"({"data":{"key":"k","ts":"1","imageKey":"i"}})", true,
       false},
      {"no key", R"({"data":{"shareUrl":"u/","ts":"1","imageKey":"i"}})", true, false},
  };
  for (const Case& c : cases) {
    const ui::ShareAnswer a = ui::readShareAnswer(c.body, "Dev", "123", ShareChatType::group);
    EXPECT_EQ(a.loaded, c.loaded) << c.name;
    EXPECT_EQ(a.text.has_value(), c.hasText) << c.name;
  }
}

std::string zbar(const std::string& path) {
  gchar* out = nullptr;
  gint status = 0;
  const std::string cmd = "zbarimg --raw -q " + path;
  if (!g_spawn_command_line_sync(cmd.c_str(), &out, nullptr, &status, nullptr)) return "";
  std::string text = out ? out : "";
  g_free(out);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

class ShareDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
    saved_ = ui::shareCardServices();
    ui::ShareCardServices& s = ui::shareCardServices();
    s.createShareLink = [this](std::string, ShareChatType, std::string) -> core::Task<std::string> {
      co_return answer_;
    };
    s.showLoading = [this] { events_.push_back("loading"); };
    s.dismissLoading = [this] { events_.push_back("dismiss"); };
    s.toast = [this](const std::string& t, std::chrono::milliseconds d) {
      events_.push_back("toast " + t + " " + std::to_string(d.count()));
    };
    s.removeAllToasts = [this] { events_.push_back("clear toasts"); };
    s.openForwardDialog = [this](std::string id, ShareChatType) -> core::Task<bool> {
      events_.push_back("forward " + id);
      co_return forwardResult_;
    };
    s.userId = [] { return std::string("u42"); };
    s.avatar = [](const std::string&, int size) -> Gtk::Widget* {  // no avatar download
      auto* box = Gtk::make_managed<Gtk::Box>();
      box->set_size_request(size, size);
      return box;
    };
    s.webSiteOrigin = [] { return std::string("https://www.example.cn"); };

    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    saver_ = std::make_unique<plugins::FileSaverPlugin>(messenger_, dir_.file("Downloads"));
    messenger_->setHandler(
        engine::Side::Platform, "native_extensions",
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          copied_.push_back(call.arguments["text"].asString());
          r->success();
        });
  }
  void TearDown() override {
    testsupport::drainLoop();
    if (!messenger_) return;
    messenger_->setHandler(engine::Side::Platform, "native_extensions", {});
    saver_.reset();
    core::setPlatformMessenger(nullptr);
    ui::shareCardServices() = saved_;
  }

  // The dialog in an offscreen window, its answer applied.
  ui::ShareCardDialog* open(ShareChatType type = ShareChatType::group) {
    // This dialog's own loading and dismissal, not an earlier dialog's; the dialog may
    // report both before its constructor returns.
    const size_t start = events_.size();
    dialog_ = Gtk::make_managed<ui::ShareCardDialog>(
        ui::ShareCardParams{.name = "Dev", .chatId = "123", .chatType = type},
        [this] { ++closed_; });
    window_.add(*dialog_);
    window_.show_all();
    testsupport::runLoopUntil([this, start] { return events_.size() >= start + 2; });
    testsupport::layoutNow(window_);  // the card is captured from its allocation
    return dialog_;
  }

  ui::ShareCardServices saved_;
  testsupport::TempDir dir_;
  std::string answer_ = kAnswer;
  bool forwardResult_ = false;
  std::vector<std::string> events_;
  std::vector<std::string> copied_;
  int closed_ = 0;
  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<plugins::FileSaverPlugin> saver_;
  Gtk::OffscreenWindow window_;
  ui::ShareCardDialog* dialog_ = nullptr;
};

TEST_F(ShareDialogTest, LoadedAnswerShowsTheCardAndTheSavedPngDecodesToTheHomepage) {
  ui::ShareCardDialog* d = open();
  EXPECT_EQ(events_, (std::vector<std::string>{"loading", "dismiss"}));
  EXPECT_TRUE(d->loaded());
  ASSERT_NE(d->card(), nullptr);
  EXPECT_EQ(d->buttonLabels(),
            (std::vector<std::string>{"关闭", "复制分享文本", "下载图片", "分享至栎桥"}));
  EXPECT_EQ(
      d->shareText(),
      "访问链接加入栎桥群聊【Dev】\nhttps://s.example.cn/share?key=K9&ts=1700000000 \n群ID: 123");

  core::blockOn(d->downloadImage());
  EXPECT_EQ(events_.back(), "toast 保存成功，文件保存在下载目录 2000");
  GDir* dir = g_dir_open(dir_.file("Downloads").c_str(), 0, nullptr);
  ASSERT_NE(dir, nullptr);
  const std::string name = g_dir_read_name(dir);
  g_dir_close(dir);
  ASSERT_EQ(name.size(), 32u + 4u) << name;  // a compact UUID
  EXPECT_EQ(name.substr(32), ".png");
  const std::string path = dir_.file("Downloads/" + name);
  std::ifstream png(path, std::ios::binary);
  char magic[4] = {};
  png.read(magic, 4);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  EXPECT_EQ(zbar(path), "https://www.example.cn/group/homepage/123?userId=u42");
}

TEST_F(ShareDialogTest, CopiesTheEditedTextAndClosesAfterASuccessfulForward) {
  ui::ShareCardDialog* d = open();
  d->setShareText("我改过的文字");
  core::blockOn(d->copyShareText());
  EXPECT_EQ(copied_, std::vector<std::string>{"我改过的文字"});
  EXPECT_EQ(events_.back(), "toast 复制成功 2000");

  core::blockOn(d->shareToApp());
  EXPECT_EQ(events_[events_.size() - 2], "clear toasts");
  EXPECT_EQ(events_.back(), "forward 123");
  EXPECT_EQ(closed_, 0);  // the forward dialog answered no value
  forwardResult_ = true;
  core::blockOn(d->shareToApp());
  EXPECT_EQ(closed_, 1);
}

TEST_F(ShareDialogTest, WithoutPictureKeyOnlyCloseAndCopyLinkAndAFailedSaveSaysFileError) {
  answer_ = R"({"data":{"shareUrl":"u/","key":"k","ts":"1","imageKey":""}})";
  ui::ShareCardDialog* d = open(ShareChatType::bot);
  EXPECT_FALSE(d->loaded());
  EXPECT_EQ(d->card(), nullptr);
  EXPECT_EQ(d->buttonLabels(), (std::vector<std::string>{"关 闭", "复制链接"}));
  EXPECT_EQ(d->shareText(), "访问链接使用栎桥机器人【Dev】\nu/share?key=k&ts=1 \n机器人ID: 123");
  window_.remove();

  // A downloads folder that cannot be made: the saver fails.
  answer_ = kAnswer;
  { std::ofstream(dir_.file("blocker")) << "x"; }
  saver_ = std::make_unique<plugins::FileSaverPlugin>(messenger_, dir_.file("blocker/Downloads"));
  ui::ShareCardDialog* loaded = open();
  const size_t before = events_.size();
  core::blockOn(loaded->downloadImage());
  // The earlier dialog's dismissal may be reported in between; the toast must follow the save.
  std::vector<std::string> after(events_.begin() + static_cast<std::ptrdiff_t>(before),
                                 events_.end());
  EXPECT_NE(std::find(after.begin(), after.end(), "toast 文件错误 2000"), after.end())
      << testing::PrintToString(after);
}

TEST_F(ShareDialogTest, Screenshot) {
  ui::ShareCardDialog* d = open();
  window_.remove();
  testsupport::snapshot(*d, "share_card_dialog", ui::kShareDialogWidth, ui::kShareDialogHeight);
}

}  // namespace

namespace {

TEST(ShareCardDialogRoute, OpensInTheWindowAndTheCloseButtonPopsIt) {
  if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
  ui::ShareCardServices saved = ui::shareCardServices();
  ui::shareCardServices().createShareLink = [](std::string, ui::ShareChatType,
                                               std::string) -> core::Task<std::string> {
    co_return std::string();  // a failed request: two buttons, empty text
  };
  ui::shareCardServices().avatar = [](const std::string&, int) -> Gtk::Widget* { return nullptr; };
  Gtk::Window window;
  auto* content = Gtk::make_managed<Gtk::Box>();
  window.add(*content);
  window.show_all();
  auto route = ui::showShareCardDialog(*content, {.name = "Dev", .chatId = "1"});
  testsupport::drainLoop();
  ASSERT_TRUE(route->isOpen());
  auto* dialog = dynamic_cast<ui::ShareCardDialog*>(route->content());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->buttonLabels(), (std::vector<std::string>{"关 闭", "复制链接"}));
  EXPECT_EQ(dialog->shareText(), "");
  dialog->close();
  EXPECT_FALSE(route->isOpen());
  testsupport::drainLoop();
  ui::shareCardServices() = saved;
}

}  // namespace
