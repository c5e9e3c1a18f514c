// The media menus' world: the message menus' one, with the media menus and their downloads
// installed as at start-up, the stand-in's stickers and media-menu CDN, a download folder in
// a temporary directory, a launcher that records what would be opened, and reads of the
// display's clipboard through xclip.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/prefs/preferences.h"
#include "features/chat/message_menu_media_actions.h"
#include "features/chat/sticker_message_dialog.h"
#include "features/files/download_controller.h"
#include "features/files/file_storage.h"
#include "features/files/install.h"
#include "tests/features/chat/message_menus/menu_test_env.h"
#include "tests/support/loop.h"
#include "tests/support/standin_expressions.h"
#include "tests/support/standin_media_menus.h"

namespace mediamenutest {

class MediaMenuTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    if (IsSkipped()) return;
    chat::installMediaMessageMenus();
    files::installMessageMenuDownloads();
    menus_ = std::make_unique<standin::MediaMenusStandin>(*service_);
    stickers_ = std::make_unique<standin::ExpressionsStandin>(*service_);
    chat::expressionSlots().reloadExpressions = [this] { ++reloads_; };
    downloads_ = dir_.file("下载");
    prefs_ = core::blockOn(core::Preferences::open(dir_.file("preferences.json")));
    core::setPreferencesStore(prefs_);
    prefs_->setString(files::kFileStoragePathKey, downloads_);
    previousLauncher_ = files::setUriLauncher([this](const std::string& uri) {
      gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
      opened_.push_back(path ? path : uri);
      g_free(path);
    });
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    // Downloads still running end with the container.
    if (container_) {
      auto controller = container_->get(files::downloadControllerProvider);
      if (const auto& token = controller->chatCancelToken()) token->cancel("test over");
    }
    testsupport::drainLoop();
    chat::mediaMenuSlots() = {};
    chat::expressionSlots() = {};
    MenuTest::TearDown();
    files::setUriLauncher(previousLauncher_);
    core::setPreferencesStore(nullptr);
    menus_.reset();
    stickers_.reset();
  }

  std::string cdn(const std::string& path) const { return service_->baseUrl() + path; }
  std::string picture(const std::string& name) const {
    return cdn(std::string(standin::kMenuPicturesPrefix) + name);
  }
  std::string video(const std::string& name) const {
    return cdn(std::string(standin::kMenuVideosPrefix) + name);
  }

  // A menu around a label for `m` in the window (no bubble needed for the actions).
  chat::MessageContextMenu& menuFor(const core::MessageItem& m) {
    auto* menu = Gtk::make_managed<chat::MessageContextMenu>(
        *container_, Gtk::make_managed<Gtk::Label>(m.msgId), m);
    content_->pack_start(*menu, Gtk::PACK_SHRINK);
    window_->window().show_all();
    testsupport::drainLoop();
    return *menu;
  }

  // The open chat's list, holding `m` as received or (own) as this device sent it.
  void hold(const std::string& chatId, const core::MessageItem& m, bool sentHere) {
    auto list = container_->get(chat::messageListProvider, chatId);
    if (sentHere) {
      list->addSentMessage(m);
    } else {
      list->addMessage(m);
    }
  }

  static core::MessageItem image(const std::string& msgId, const std::string& url,
                                 const std::string& position = "left") {
    core::MessageItem m = item(msgId, proto::CONTENT_TYPE_IMAGE, position, "");
    m.content.set_imageurl(url);
    m.content.set_imagename("photo.jpg");
    return m;
  }
  static core::MessageItem videoMessage(const std::string& msgId, const std::string& url) {
    core::MessageItem m = item(msgId, proto::CONTENT_TYPE_VIDEO, "left", "");
    m.content.set_videourl(url);
    m.content.set_videoduration(3);
    return m;
  }

  bool toastShown(const std::string& text) const {
    for (const auto& t : toastTexts()) {
      if (t == text) return true;
    }
    return false;
  }
  bool waitForToast(const std::string& text) {
    return testsupport::runLoopUntil([&] { return toastShown(text); });
  }
  std::shared_ptr<files::DownloadController> controller() {
    return container_->get(files::downloadControllerProvider);
  }
  bool waitIdle() {
    return testsupport::runLoopUntil([&] { return controller()->runningChatDownload().empty(); });
  }

  // The names in the download folder, sorted (hidden leftovers included).
  std::vector<std::string> downloaded() const {
    std::vector<std::string> out;
    if (GDir* d = g_dir_open(downloads_.c_str(), 0, nullptr)) {
      while (const char* n = g_dir_read_name(d)) out.push_back(n);
      g_dir_close(d);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // What xclip reads of the clipboard for `target` (it asks the X server, which asks this
  // process: the loop runs meanwhile).
  static std::string clipboardByXclip(const std::string& target) {
    GError* error = nullptr;
    GSubprocess* child = g_subprocess_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                      G_SUBPROCESS_FLAGS_STDERR_SILENCE),
        &error, "xclip", "-selection", "clipboard", "-t", target.c_str(), "-o", nullptr);
    if (!child) {
      ADD_FAILURE() << "xclip: " << (error ? error->message : "");
      if (error) g_error_free(error);
      return {};
    }
    struct Out {
      bool done = false;
      std::string bytes;
    } out;
    g_subprocess_communicate_async(
        child, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* o = static_cast<Out*>(data);
          GBytes* bytes = nullptr;
          if (g_subprocess_communicate_finish(G_SUBPROCESS(source), result, &bytes, nullptr,
                                              nullptr) &&
              bytes) {
            gsize size = 0;
            const auto* p = static_cast<const char*>(g_bytes_get_data(bytes, &size));
            o->bytes.assign(p ? p : "", size);
          }
          if (bytes) g_bytes_unref(bytes);
          o->done = true;
        },
        &out);
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return out.done; }));
    g_object_unref(child);
    return out.bytes;
  }

  // The colour 0xRRGGBB of pixel (x, y) of encoded picture bytes; -1 when they do not decode.
  static long pixelOf(const std::string& bytes, int x, int y, int* width = nullptr) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()),
                                            bytes.size(), nullptr) &&
                    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    long colour = -1;
    if (pixbuf && x < gdk_pixbuf_get_width(pixbuf) && y < gdk_pixbuf_get_height(pixbuf)) {
      const guchar* p = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                        x * gdk_pixbuf_get_n_channels(pixbuf);
      colour = (long{p[0]} << 16) | (long{p[1]} << 8) | long{p[2]};
      if (width) *width = gdk_pixbuf_get_width(pixbuf);
    }
    g_object_unref(loader);
    return colour;
  }
  // Whether two colours differ by at most `tolerance` in every channel.
  static bool near(long a, std::uint32_t b, int tolerance) {
    if (a < 0) return false;
    for (int shift : {16, 8, 0}) {
      const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
      if (d > tolerance || d < -tolerance) return false;
    }
    return true;
  }

  testsupport::TempDir dir_;
  std::string downloads_;
  std::shared_ptr<core::Preferences> prefs_;
  files::UriLauncher previousLauncher_;
  std::vector<std::string> opened_;
  std::unique_ptr<standin::MediaMenusStandin> menus_;
  std::unique_ptr<standin::ExpressionsStandin> stickers_;
  int reloads_ = 0;
};

}  // namespace mediamenutest
