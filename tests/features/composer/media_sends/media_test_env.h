// Dropped, picked and pasted media against the stand-in: the sender's world (send endpoint,
// conversations, toasts) plus the object store with its token endpoints, a window whose
// content takes the composer's dialogs, an open chat, upload limits, and the clipboard
// plugin on the test's messenger.
#pragma once

#include <gtkmm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/channels/platform_channel.h"
#include "core/config/media_config.h"
#include "core/config/media_urls.h"
#include "core/text/utf8.h"
#include "features/chat/send_to_confirm_dialog.h"
#include "features/composer/instruction_actions.h"
#include "features/conversations/current_chat.h"
#include "features/files/object_store_region.h"
#include "features/files/upload_key.h"
#include "features/files/upload_limits.h"
#include "features/files/upload_manager.h"
#include "plugins/native_extensions_plugin.h"
#include "tests/features/composer/typed_sends/typed_sends_test_env.h"
#include "tests/support/standin_object_store.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"

namespace mediatest {

using sendertest::kMe;

inline std::string patternBytes(std::size_t size, int seed = 7) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * seed + seed) % 251);
  return bytes;
}

class MediaTest : public sendertest::TypedSendsTest {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    uitest::initGtkmm();
    TypedSendsTest::SetUp();
    core::currentUser.set_isvip(0);
    store_ = std::make_unique<standin::StandinObjectStore>(*service_);
    store_->serveTokenEndpoints();
    store_->acceptAnyKey();
    core::Settings s = core::settings();
    s.objectStoreUploadHost = "";
    s.objectStoreRegionHost = store_->regionHost();
    core::setSettings(s);
    files::clearRegionCache();
    savedLimits_ = core::uploadSizeLimits();
    setLimits(40);

    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    clipboard_ = std::make_unique<plugins::NativeExtensionsPlugin>(messenger_);

    window_ = std::make_unique<uitest::TestWindow>(900, 640);
    content_ = Gtk::make_managed<Gtk::Box>();
    window_->setContent(*content_);
    composer::setComposerDialogAnchor(content_);
    openChat("p1");
  }

  void TearDown() override {
    if (!window_) return;
    for (auto& d : ui::openDialogs(*content_)) d->pop();
    uitest::settle();
    composer::setComposerDialogAnchor(nullptr);
    window_.reset();
    TypedSendsTest::TearDown();
    core::setUploadSizeLimits(savedLimits_);
    files::clearRegionCache();
    files::UploadManager::instance().clear();
    clipboard_.reset();
    core::setPlatformMessenger(nullptr);
    uitest::usePalette(ui::ChatThemeMode::light);
  }

  // The same limit for every kind, members and not.
  void setLimits(std::int64_t mb) {
    core::UploadSizeLimits limits = core::uploadSizeLimits();
    limits.image = limits.imageVip = limits.file = limits.fileVip = limits.video = limits.videoVip =
        mb;
    core::setUploadSizeLimits(limits);
  }

  void openChat(const std::string& chatId) {
    auto row = container_->get(conversations::conversationListProvider)->findRow(chatId);
    ASSERT_TRUE(row) << chatId;
    container_->get(conversations::currentChatProvider)->setState(row);
  }

  // A file of `size` bytes: a pattern for small ones, a hole for large ones (no disk used).
  std::string makeFile(const std::string& name, std::int64_t size) {
    const std::string path = dir_.file(name);
    if (size <= 1 << 20) {
      std::ofstream(path, std::ios::binary) << patternBytes(static_cast<std::size_t>(size));
    } else {
      std::ofstream(path, std::ios::binary).close();
      EXPECT_EQ(truncate(path.c_str(), size), 0);
    }
    return path;
  }

  std::vector<std::shared_ptr<ui::DialogRoute>> dialogs() {
    uitest::settle();
    return ui::openDialogs(*content_);
  }
  // The send-to dialogs, oldest first.
  std::vector<chat::SendToConfirmDialog*> confirmDialogs() {
    std::vector<chat::SendToConfirmDialog*> out;
    for (auto& route : dialogs()) {
      if (!route->content()) continue;
      auto* d = dynamic_cast<chat::SendToConfirmDialog*>(uitest::findWidget(
          *route->content(),
          [](Gtk::Widget& w) { return dynamic_cast<chat::SendToConfirmDialog*>(&w) != nullptr; }));
      if (d) out.push_back(d);
    }
    return out;
  }
  // The send-to dialogs once there are `count` of them (a dialog lays out in a later turn).
  std::vector<chat::SendToConfirmDialog*> waitConfirmDialogs(std::size_t count) {
    testsupport::runLoopUntil([&] { return confirmDialogs().size() >= count; });
    return confirmDialogs();
  }
  bool dialogShows(chat::SendToConfirmDialog& d, const std::string& text) {
    return uitest::findLabel(d, text) != nullptr;
  }
  bool waitToast(const std::string& text) {
    return testsupport::runLoopUntil([&] {
      for (const auto& t : toastTexts()) {
        if (t == text) return true;
      }
      return false;
    });
  }
  // The newest item of the chat, once there is one with this content type.
  chat::MessageRef waitNewest(const std::string& chatId, proto::ContentType type) {
    chat::MessageRef found;
    testsupport::runLoopUntil([&] {
      found = newest(chatId);
      return found && found->contentType == type;
    });
    return found && found->contentType == type ? found : nullptr;
  }

  testsupport::TempDir dir_;
  std::unique_ptr<standin::StandinObjectStore> store_;
  core::UploadSizeLimits savedLimits_;
  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<plugins::NativeExtensionsPlugin> clipboard_;
  std::unique_ptr<uitest::TestWindow> window_;
  Gtk::Box* content_ = nullptr;
};

}  // namespace mediatest
