// TrayController: the status icon with its menu, over the runner's "system_tray" channel.
// Created once per process when the home shell starts; clicks show the window, the menu
// shows the window, opens the web site or quits. Logout only resets the icon image.
//
//   co_await app::TrayController::instance().initTray();   // the shell logs a failure
//
// Main loop only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/async/task.h"
#include "core/async/task_scope.h"

namespace engine {
class MethodChannel;
}

namespace app {

// Creation failures carry the text the user-facing log shows.
class TrayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TrayMenuAction { showWindow = 0, version = 1, exitApp = 2 };

inline constexpr char kTrayToolTip[] = "栎桥";
inline constexpr char kTrayIconAsset[] = "images/tray/tray_icon.png";

class TrayController {
 public:
  static TrayController& instance();

  TrayController();
  ~TrayController();
  TrayController(const TrayController&) = delete;
  TrayController& operator=(const TrayController&) = delete;

  // Starts the creation once and lets every caller wait for it; a failed creation is torn
  // down and forgotten, so the next call tries again. Nothing while exiting.
  core::Task<void> initTray();

  // The icon and menu, built and shown (throws TrayError).
  core::Task<void> createTray();

  // Icon kinds: 0 click, 1 right click, 2 double click.
  void onTrayIconEvent(std::int64_t kind);
  void onTrayMenuItemClicked(std::int64_t itemId);

  core::Task<void> showWindowFromTray();
  // The menu's "退出": prevent-close off, the tray gone, the window destroyed. On failure
  // the application keeps running with its tray and close handling, and the error passes on.
  core::Task<void> exitApp();
  void resetTrayIcon();
  core::Task<void> disposeTray();
  core::Task<bool> isTrayIconVisible();

  bool trayReady() const { return trayReady_; }
  bool exiting() const { return exiting_; }
  // The action of a menu item id; false for ids the menu does not have.
  bool actionOf(std::int64_t itemId, TrayMenuAction& action) const;

  // Where the icon is loaded from (tests point it elsewhere); default: the asset.
  void setIconPath(std::string path) { iconPath_ = std::move(path); }

 private:
  struct PendingInit;
  core::Task<void> runInit(std::shared_ptr<PendingInit> op);
  core::Task<void> addMenu(std::string version);
  core::Task<void> runMenuAction(TrayMenuAction action);
  core::Task<void> showFromIconClick();
  core::Task<void> retryInit();
  std::string iconPath() const;

  std::shared_ptr<PendingInit> init_;
  bool trayReady_ = false;
  bool exiting_ = false;
  bool iconCreated_ = false;
  std::unique_ptr<engine::MethodChannel> events_;  // the icon's and the items' listener
  std::map<std::int64_t, TrayMenuAction> menuActions_;
  std::string loadedIcon_;
  std::string iconPath_;
  core::TaskScope tasks_;
};

}  // namespace app
