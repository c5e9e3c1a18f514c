// ChatDiskPage: the cloud disk dialog of the current group chat, one folder level: the tabs
// "栎桥" (the folder's items), one WebDAV browser per mount of the group, and the mounts
// panel "WebDAV挂载". Each folder opened from it is a further dialog of the same kind.
//
//   files::openChatCloudDisk(button, container, chatId);   // the chat header's cloud button
//
// The folder's list, the usage and the owner's membership are loaded when the dialog opens
// and again when the current chat or the group's mounts change, never at a redraw. Rows
// are created for the visible part only (ui::LazyList). Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <cstdint>
#include <memory>
#include <string>

#include "core/state/subscription.h"
#include "features/files/disk_state.h"
#include "features/files/download_controller.h"

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
class LazyList;
class TabBarView;
}  // namespace ui

namespace files {

inline constexpr const char* kDiskTabTitle = "栎桥";
inline constexpr const char* kMountsTabTitle = "WebDAV挂载";
inline constexpr const char* kDiskUpload = "上传文件";
inline constexpr const char* kDiskCreateFolder = "创建文件夹";
inline constexpr const char* kDiskEmpty = "暂无文件，您可以在此上传文件至群云盘";
inline constexpr const char* kDiskFolderTitle = "请输入文件夹名称";
inline constexpr const char* kDiskRenameTitle = "请输入新的名称";
inline constexpr const char* kDiskRemoveAction = "确认移除";
inline constexpr int kDiskPageWidth = 600;
inline constexpr int kDiskPageHeight = 520;

class ChatDiskPage;

// The first tab: the folder's rows, its buttons and the usage line.
class DiskTab : public Gtk::Box {
 public:
  DiskTab(core::Container& container, ChatDiskPage& page, DiskFolder folder);
  ~DiskTab() override;

  const DiskFolder& folder() const { return folder_; }
  // The buttons' actions (public for tests).
  void createFolder();
  void upload();
  // A row's menu entry ("重命名" or "删除") for the item.
  void onMenuEntry(const DiskItem& item, const std::string& title);
  void onRowTap(const DiskItem& item);

  Gtk::Button& backButton() { return back_; }
  Gtk::Button& uploadButton() { return upload_; }
  Gtk::Button& createButton() { return create_; }
  Gtk::Label& usageLabel() { return usage_; }
  Gtk::Label& uploadsLabel() { return uploads_; }
  Gtk::Label& emptyLabel() { return empty_; }
  ui::LazyList& list() { return *list_; }
  bool showsEmpty() const;
  // The usage line again (the limits changed).
  void showUsage();
  Glib::RefPtr<Gtk::EntryBuffer> folderNameController() const { return folderName_; }

 private:
  class Rows;
  void showItems();
  void showUploads();
  void showProgress(const DiskDownloadProgress& before, const DiskDownloadProgress& now);

  core::Container& container_;
  ChatDiskPage& page_;
  DiskFolder folder_;
  std::unique_ptr<Rows> rows_;
  Glib::RefPtr<Gtk::EntryBuffer> folderName_;
  Gtk::Button back_;
  Gtk::Button upload_;
  Gtk::Button create_;
  Gtk::Stack stack_;
  Gtk::Box emptyBox_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label empty_;
  ui::LazyList* list_ = nullptr;
  Gtk::Label uploads_;
  Gtk::Label usage_;
  DiskDownloadProgress shownProgress_;
  core::Subscription listSub_;
  core::Subscription usageSub_;
  core::Subscription progressSub_;
  core::Subscription uploadsSub_;
};

class ChatDiskPage : public Gtk::Box {
 public:
  // `route`: the dialog this level is shown in (its back button closes it); may be null.
  ChatDiskPage(core::Container& container, std::int64_t folderId, ui::DialogRoute* route);
  ~ChatDiskPage() override;

  std::int64_t folderId() const { return folderId_; }
  // The current chat shown, "" without one.
  const std::string& chatId() const { return chatId_; }
  core::Container& container() { return container_; }
  // 1 when the group's owner is a member, as last answered.
  int ownerIsVip() const { return ownerIsVip_; }
  // checkGroupOwnerVip's answer: code 1 keeps data.isVip; anything else changes nothing.
  void applyOwnerVip(const std::string& answer);
  // The limits of the signed-in user in this group.
  DiskLimits limits() const;
  // Closes this level.
  void close();

  // For tests: the tab view (null without a current chat) and the disk tab.
  ui::TabBarView* tabs() const { return tabs_; }
  DiskTab* diskTab() const;

 private:
  void rebuild();

  core::Container& container_;
  std::int64_t folderId_;
  ui::DialogRoute* route_;
  int ownerIsVip_ = 0;
  std::string chatId_;
  ui::TabBarView* tabs_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  core::Subscription chatSub_;
  core::Subscription mountsSub_;
};

// The cloud button: the group's mounts start loading, then the root folder's dialog opens
// (a tap outside closes it).
std::shared_ptr<ui::DialogRoute> openChatCloudDisk(Gtk::Widget& context, core::Container& container,
                                                   const std::string& chatId);

// A row's tap: a folder opens over this level (transparent barrier), a file downloads or
// stops downloading; other kinds do nothing.
void onDiskItemTap(ChatDiskPage& page, Gtk::Widget& context, const DiskItem& item);

}  // namespace files
