// The "WebDAV挂载" panel of a group: who may manage the group's mounts, and for the owner
// the list with 创建配置, 编辑 and 移除. It shows the group's groupMountsProvider holder and
// follows its changes.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/subscription.h"
#include "features/files/webdav_mounts.h"

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
}

namespace files {

inline constexpr const char* kNoMounts = "暂无挂载";
inline constexpr const char* kMountsMembersOnly = "该功能仅限于会员及内测用户";
inline constexpr const char* kCreateMount = "创建配置";
inline constexpr const char* kRemoveMountQuestion = "是否删除此挂载配置？";
inline constexpr const char* kMountRemoved = "移除成功";
inline constexpr int kMountsPanelWidth = 600;
inline constexpr int kMountsPanelHeight = 520;

class WebdavMountsPanel : public Gtk::Box {
 public:
  WebdavMountsPanel(core::Container& container, std::string chatId);

  const std::string& chatId() const { return chatId_; }

 private:
  void rebuild();
  Gtk::Widget* mountRow(const MountSetting& mount);

  core::Container& container_;
  std::string chatId_;
  bool isBetaTester_;
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL, 0};
  core::Subscription mountsSubscription_;
  core::Subscription infoSubscription_;
};

// The delete question's confirm: deleteMountSetting with the mount's id; code 1 toasts
// "移除成功" and reloads the group's list, another code toasts its msg; a failed request is
// only logged.
core::Task<void> removeMount(core::Container& container, std::string groupId, std::int64_t id);

// The panel as a dismissible 600 by 520 dialog in the window of `context`.
std::shared_ptr<ui::DialogRoute> openWebdavMountsPanel(Gtk::Widget& context,
                                                       core::Container& container,
                                                       const std::string& groupId);

}  // namespace files
