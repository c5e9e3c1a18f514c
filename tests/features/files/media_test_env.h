// The world of the chat file and image tests: the stand-in service as chat API and CDN
// (streamed files, the download record, the image list over scripted histories), a fresh
// image cache, a download folder in a temporary directory, a URL launcher that records, the
// toast overlay, a fresh container and a window for dialogs and pages.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/toast/toast_overlay.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/config/settings.h"
#include "core/prefs/preferences.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/message_list.h"
#include "features/files/download_controller.h"
#include "features/files/file_storage.h"
#include "tests/support/loop.h"
#include "tests/support/standin_files.h"
#include "tests/support/standin_messages.h"
#include "tests/ui/images/image_env.h"
#include "tests/ui/support/ui_test.h"

namespace filestest {

inline constexpr char kChat[] = "u-42";

inline core::MessageItem fileMessage(const std::string& msgId, const std::string& name,
                                     const std::string& url) {
  core::MessageItem m;
  m.msgId = msgId;
  m.contentType = proto::CONTENT_TYPE_FILE;
  m.content.set_filename(name);
  m.content.set_fileurl(url);
  m.content.set_filesize(1);
  m.position = "left";
  m.sequence = 1;
  return m;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names in a folder, sorted ("." entries included, so a hidden leftover shows).
inline std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> out;
  if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
    while (const char* n = g_dir_read_name(d)) out.push_back(n);
    g_dir_close(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

class MediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    images_ = std::make_unique<uitest::ImageEnv>();
    files_ = std::make_unique<standin::FilesStandin>(service());
    histories_ = std::make_unique<standin::MessagesStandin>(service());
    standin::serveImageLists(service(), *histories_);
    core::Settings s = core::settings();
    s.chatApiBase = service().baseUrl();
    core::setSettings(s);
    core::ApiClient::instance().reloadBases();
    core::saveSessionToken("token-files");
    core::deviceIdValue() = "device-files-test";
    downloads_ = dir_.file("下载");
    prefs_ = core::blockOn(core::Preferences::open(dir_.file("preferences.json")));
    core::setPreferencesStore(prefs_);
    prefs_->setString(files::kFileStoragePathKey, downloads_);
    previousLauncher_ = files::setUriLauncher([this](const std::string& uri) {
      gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
      opened_.push_back(path ? path : uri);
      g_free(path);
    });
    window_ = std::make_unique<uitest::TestWindow>(1280, 720);
    toasts_ = Gtk::make_managed<app::ToastOverlay>();
    anchor_ = Gtk::make_managed<Gtk::Label>("聊天");
    toasts_->add(*anchor_);
    window_->setContent(*toasts_);
    container_ = std::make_unique<core::Container>();
  }

  void TearDown() override {
    if (!images_) return;
    container_.reset();
    testsupport::drainLoop();
    window_.reset();
    files::setUriLauncher(previousLauncher_);
    core::setPreferencesStore(nullptr);
    core::sessionToken.clear();
    core::deviceIdValue().clear();
    histories_.reset();
    files_.reset();
    images_.reset();
  }

  standin::StandinService& service() { return images_->cdn(); }
  std::string cdnUrl(const std::string& path) const { return images_->url(path); }
  std::shared_ptr<chat::MessageListNotifier> list() {
    return container_->get(chat::messageListProvider, std::string(kChat));
  }
  std::shared_ptr<files::DownloadController> controller() {
    return container_->get(files::downloadControllerProvider);
  }
  const files::ChatDownloadProgress& progress() {
    return container_->get(files::chatDownloadProgressProvider)->get();
  }
  bool toastShown(const std::string& text) const {
    for (const auto& t : toasts_->toastTexts()) {
      if (t == text) return true;
    }
    return false;
  }
  bool waitForToast(const std::string& text) {
    return testsupport::runLoopUntil([&] { return toastShown(text); });
  }
  // Until no chat download runs.
  bool waitIdle() {
    return testsupport::runLoopUntil([&] { return controller()->runningChatDownload().empty(); });
  }
  int cdnRequests(const std::string& path) const {
    return static_cast<int>(images_->requestsTo(path).size());
  }

  testsupport::TempDir dir_;
  std::unique_ptr<uitest::ImageEnv> images_;
  std::unique_ptr<standin::FilesStandin> files_;
  std::unique_ptr<standin::MessagesStandin> histories_;
  std::shared_ptr<core::Preferences> prefs_;
  std::string downloads_;
  files::UriLauncher previousLauncher_;
  std::vector<std::string> opened_;
  std::unique_ptr<uitest::TestWindow> window_;
  app::ToastOverlay* toasts_ = nullptr;
  Gtk::Label* anchor_ = nullptr;
  std::unique_ptr<core::Container> container_;
};

}  // namespace filestest
