// The world of the cloud disk tests: the WebDAV world (stand-in chat API, mounts, download
// folder, recording launcher, toasts, window, container) with the stand-in disk, its object
// store served back as the CDN under "cdn/file/", streamed CDN files, and a current group
// chat whose user level each test chooses.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/api/api_client.h"
#include "core/config/settings.h"
#include "features/chat/chat_info.h"
#include "features/conversations/current_chat.h"
#include "features/files/download_controller.h"
#include "features/files/object_store_region.h"
#include "features/files/views/disk_page.h"
#include "tests/features/files/webdav_test_env.h"
#include "tests/support/standin_disk.h"
#include "tests/support/standin_files.h"
#include "tests/support/standin_object_store.h"
#include "ui/dialogs/dialog_host.h"

namespace disktest {

inline constexpr char kCdnFiles[] = "cdn/file/";

class DiskTest : public webdavtest::WebdavUiTest {
 protected:
  void SetUp() override {
    WebdavUiTest::SetUp();
    if (!world_) return;
    store_ = std::make_unique<standin::StandinObjectStore>(world_->service);
    store_->acceptAnyKey();
    store_->serveObjects(kCdnFiles);
    core::Settings s = core::settings();
    s.objectStoreUploadHost = "";
    s.objectStoreRegionHost = store_->regionHost();
    core::setSettings(s);
    files::clearRegionCache();
    disk_ = std::make_unique<standin::DiskStandin>(world_->service, store_.get(),
                                                   world_->service.baseUrl() + kCdnFiles);
    disk_->setUser(webdavtest::kOwner, "我");
    cdn_ = std::make_unique<standin::FilesStandin>(world_->service);
    core::currentUser.set_isvip(0);
    openGroup(0);
  }
  void TearDown() override {
    if (!world_) return;
    routes_.clear();
    container_.reset();
    testsupport::drainLoop();
    cdn_.reset();
    disk_.reset();
    store_.reset();
    WebdavUiTest::TearDown();
    files::clearRegionCache();
  }

  // The group as the current chat, the signed-in user at `level` in it.
  void openGroup(int level) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = webdavtest::kGroup;
    row->chatType = proto::CT_GROUP;
    container_->get(conversations::currentChatProvider)->setState(row);
    auto info = container_->get(chat::chatInfoProvider, std::string(webdavtest::kGroup));
    chat::ChatInfo next = info->state();
    next.chatType = proto::CT_GROUP;
    next.myLevel = level;
    chat::updateChatInfo(*info, next);
  }

  // The root folder's dialog as the cloud button opens it, once the group's mounts and
  // then the folder's list have been answered (the mounts rebuild the dialog).
  files::ChatDiskPage& openDisk() {
    return whileLoading(
        0,
        [&] {
          routes_.push_back(files::openChatCloudDisk(*anchor_, *container_, webdavtest::kGroup));
        },
        true);
  }
  // Runs `open` and waits for the list of `folder` to be published (after the mounts'
  // answer when `withMounts`).
  template <class F>
  files::ChatDiskPage& whileLoading(std::int64_t folder, F&& open, bool withMounts = false) {
    bool mounts = !withMounts;
    bool listed = false;
    auto mountHolder = container_->get(files::groupMountsProvider, std::string(webdavtest::kGroup));
    auto mountSub = mountHolder->listen([&](const auto&) { mounts = true; });
    auto list = container_->get(files::diskFileListProvider,
                                files::diskListKey(webdavtest::kGroup, folder));
    auto listSub = list->listen([&](const auto&) { listed = listed || mounts; });
    open();
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return mounts && listed; }));
    uitest::settle();
    return topPage();
  }
  // Waits for the next publication of the folder's list after `action`.
  template <class F>
  void reloads(std::int64_t folder, F&& action) {
    bool listed = false;
    auto list = container_->get(files::diskFileListProvider,
                                files::diskListKey(webdavtest::kGroup, folder));
    auto listSub = list->listen([&](const auto&) { listed = true; });
    action();
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return listed; }));
    uitest::settle();
  }
  files::ChatDiskPage& topPage() {
    auto dialogs = ui::openDialogs(*anchor_);
    Gtk::Widget* found = uitest::findWidget(*dialogs.back()->content(), [](Gtk::Widget& w) {
      return dynamic_cast<files::ChatDiskPage*>(&w) != nullptr;
    });
    EXPECT_NE(found, nullptr);
    return *dynamic_cast<files::ChatDiskPage*>(found);
  }
  files::DiskTab& tab() { return *topPage().diskTab(); }
  std::size_t requests(const char* endpoint) const {
    return world_->service.requestsTo(endpoint).size();
  }
  nlohmann::json lastBody(const char* endpoint) const {
    auto all = world_->service.requestsTo(endpoint);
    if (all.empty()) return nullptr;
    return nlohmann::json::parse(all.back().body, nullptr, false);
  }
  files::DiskItem itemNamed(const std::string& name, std::int64_t folder = 0) const {
    for (const auto& item : disk_->items(webdavtest::kGroup, folder)) {
      if (item.value("name", "") == name) return item;
    }
    ADD_FAILURE() << "no item " << name;
    return files::DiskItem::object();
  }
  std::shared_ptr<files::DownloadController> controller() {
    return container_->get(files::downloadControllerProvider);
  }
  const files::DiskDownloadProgress& diskProgress() {
    return container_->get(files::diskDownloadProgressProvider)->get();
  }
  std::size_t dialogs() { return ui::openDialogs(*anchor_).size(); }

  std::unique_ptr<standin::StandinObjectStore> store_;
  std::unique_ptr<standin::DiskStandin> disk_;
  std::unique_ptr<standin::FilesStandin> cdn_;
  std::vector<std::shared_ptr<ui::DialogRoute>> routes_;
};

}  // namespace disktest
