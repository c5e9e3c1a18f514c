/*
 * Keeps the status icon and its menu alive through the tray channel and turns clicks on them into
 * window, link and quit operations. Callers of initTray share one creation, run by runInit, which
 * tears down whatever a failed attempt left. Click handlers spawn coroutines in tasks_ that log
 * their own failures instead of waiting for the work. trayReady_ is set only after the last
 * creation step and exiting_ while quitting; together they decide which clicks are acted on.
 * exitApp removes the tray before the window and rebuilds it if quitting fails after that.
 */
#include "app/tray/tray_controller.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <exception>
#include <utility>
#include <vector>

#include "app/links/link_opener.h"
#include "app/startup/package_info.h"
#include "core/async/completer.h"
#include "core/channels/platform_channel.h"
#include "core/lifecycle/window_events.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "engine/method_channel.h"
#include "ui/theme/assets.h"

namespace app {

namespace {

constexpr char kTrayChannel[] = "system_tray";
constexpr char kShowWindowLabel[] = "显示窗口";
constexpr char kVersionLabelPrefix[] = "版本 v";
constexpr char kExitLabel[] = "退出";
constexpr std::int64_t kClick = 0;
constexpr std::int64_t kDoubleClick = 2;

core::Task<engine::Value> callTray(std::string method, engine::Value args = {}) {
  std::string channel = kTrayChannel;
  auto call = core::invokePlatform(std::move(channel), std::move(method), std::move(args));
  co_return co_await std::move(call);
}

core::Task<void> setPreventClose(bool on) {
  auto call =
      core::invokeWindowManager("setPreventClose", engine::ValueMap{{"isPreventClose", on}});
  co_await std::move(call);
}

// Runs one step of the creation; any failure of the channel becomes `text`.
core::Task<void> step(std::string method, engine::Value args, std::string text) {
  try {
    auto call = callTray(std::move(method), std::move(args));
    co_await std::move(call);
  } catch (const std::exception&) {
    throw TrayError(text);
  }
}

// The icon keeps the image it has when this fails.
core::Task<void> setIconQuietly(std::string path) {
  try {
    auto set = callTray("setIcon", engine::ValueMap{{"path", std::move(path)}});
    co_await std::move(set);
  } catch (const std::exception&) {
  }
}

// The id is the enum value, and a click brings the same number back: exitApp is sent as 2 and
// found under 2 in menuActions_.
engine::ValueMap menuItem(TrayMenuAction action, std::string label) {
  return engine::ValueMap{
      {"id", static_cast<std::int64_t>(action)}, {"label", std::move(label)}, {"type", "normal"}};
}

engine::ValueMap separator() { return engine::ValueMap{{"type", "separator"}}; }

}  // namespace

// One creation that any number of callers wait for.
struct TrayController::PendingInit {
  bool done = false;
  std::exception_ptr error;
  std::vector<core::Completer<void>> waiters;
};

TrayController& TrayController::instance() {
  static TrayController controller;
  return controller;
}

// Defined here because the header only forward-declares MethodChannel, and destroying the
// unique_ptr to it needs the complete type.
TrayController::TrayController() = default;
TrayController::~TrayController() = default;

std::string TrayController::iconPath() const {
  return iconPath_.empty() ? ui::assetPath(kTrayIconAsset) : iconPath_;
}

core::Task<void> TrayController::initTray() {
  if (exiting_) co_return;
  std::shared_ptr<PendingInit> op = init_;
  if (!op) {
    // init_ is set before the spawn, so a caller arriving while the creation runs joins it. The
    // local op keeps the state readable even when the failure path has already cleared init_.
    op = init_ = std::make_shared<PendingInit>();
    // May end before spawn() returns (a failure clears init_ then).
    tasks_.spawn(runInit(op));
  }
  if (op->done) {
    if (op->error) std::rethrow_exception(op->error);
    co_return;
  }
  // Nothing suspends between the done check and the registration, so on the main loop the result
  // cannot slip in between.
  core::Completer<void> waiter;
  op->waiters.push_back(waiter);
  auto wait = waiter.task();
  co_await std::move(wait);
}

core::Task<void> TrayController::runInit(std::shared_ptr<PendingInit> op) {
  std::exception_ptr error;
  try {
    auto create = createTray();
    co_await std::move(create);
  } catch (...) {
    error = std::current_exception();
  }
  // Done outside the handler because co_await is not allowed in a catch block. init_ is not
  // cleared until the teardown ends, so callers arriving meanwhile wait for this failure instead
  // of starting a second creation over it; the comparison spares a newer operation that may have
  // replaced it.
  if (error) {
    auto dispose = disposeTray();
    co_await std::move(dispose);
    if (init_ == op) init_.reset();
  }
  // done is set before the waiters are woken, and the list is moved out first: a waiter that calls
  // initTray again cannot then add to the list being walked.
  op->done = true;
  op->error = error;
  for (auto& waiter : std::exchange(op->waiters, {})) {
    if (error) {
      waiter.fail(error);
    } else {
      waiter.complete();
    }
  }
}

core::Task<void> TrayController::createTray() {
  // 1
  auto info = readPackageInfo();
  const PackageInfo package = co_await std::move(info);
  // 2: the plugin reads the file itself; a file it could not read fails here already.
  const std::string path = iconPath();
  if (!gdk_pixbuf_get_file_info(path.c_str(), nullptr, nullptr)) {
    throw TrayError("无法加载托盘图标");
  }
  loadedIcon_ = path;
  // 3
  auto create = step("create", {}, "无法创建系统托盘");
  co_await std::move(create);
  // Set as soon as create succeeds, so disposeTray removes the icon even if a later step throws.
  iconCreated_ = true;
  auto icon = step("setIcon", engine::ValueMap{{"path", loadedIcon_}}, "无法加载托盘图标");
  co_await std::move(icon);
  auto tip = step("setToolTip", engine::ValueMap{{"text", kTrayToolTip}}, "无法创建系统托盘");
  co_await std::move(tip);
  // 4
  auto menu = addMenu(package.version);
  co_await std::move(menu);
  // 5: the plugin opens the menu on a right click itself; clicks reach us here.
  events_ = std::make_unique<engine::MethodChannel>(core::platformMessenger(), kTrayChannel,
                                                    engine::Side::App);
  events_->setMethodCallHandler(
      [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
        if (call.method == "onIconEvent") {
          onTrayIconEvent(call.arguments["kind"].asInt());
        } else if (call.method == "onMenuItemClicked") {
          onTrayMenuItemClicked(call.arguments["id"].asInt());
        }
        // Answers once the click is dispatched, also for methods not handled above; it does not
        // wait for the spawned action to finish.
        r->success();
      });
  // 6
  auto show = step("show", {}, "无法显示系统托盘");
  co_await std::move(show);
  trayReady_ = true;
}

core::Task<void> TrayController::addMenu(std::string version) {
  engine::ValueList items;
  auto add = [&](TrayMenuAction action, std::string label) {
    // An empty label throws before the list or the map changes. Entries in menuActions_ exist
    // before setMenu is sent; if that fails, runInit's teardown clears them.
    if (label.empty()) throw TrayError("无法创建托盘菜单项: " + label);
    items.push_back(menuItem(action, std::move(label)));
    menuActions_[static_cast<std::int64_t>(action)] = action;
  };
  add(TrayMenuAction::showWindow, kShowWindowLabel);
  items.push_back(separator());
  add(TrayMenuAction::version, kVersionLabelPrefix + version);
  items.push_back(separator());
  add(TrayMenuAction::exitApp, kExitLabel);
  auto set = step("setMenu", engine::ValueMap{{"items", std::move(items)}}, "无法创建托盘菜单");
  co_await std::move(set);
}

bool TrayController::actionOf(std::int64_t itemId, TrayMenuAction& action) const {
  auto it = menuActions_.find(itemId);
  if (it == menuActions_.end()) return false;
  action = it->second;
  return true;
}

void TrayController::onTrayIconEvent(std::int64_t kind) {
  if (!trayReady_ || exiting_) return;
  if (kind != kClick && kind != kDoubleClick) return;
  tasks_.spawn(showFromIconClick());
}

core::Task<void> TrayController::showFromIconClick() {
  try {
    auto show = showWindowFromTray();
    co_await std::move(show);
  } catch (...) {
    core::appLog("托盘窗口操作失败: " + core::describeError(std::current_exception()) +
                 "\nat TrayController::onTrayIconEvent");
  }
}

core::Task<void> TrayController::retryInit() {
  try {
    auto init = initTray();
    co_await std::move(init);
  } catch (const std::exception& e) {
    core::appLog(std::string("初始化托盘失败: ") + e.what());
  }
}

void TrayController::onTrayMenuItemClicked(std::int64_t itemId) {
  if (!trayReady_ || exiting_) return;
  TrayMenuAction action;
  if (!actionOf(itemId, action)) return;
  tasks_.spawn(runMenuAction(action));
}

core::Task<void> TrayController::runMenuAction(TrayMenuAction action) {
  try {
    switch (action) {
      case TrayMenuAction::showWindow: {
        auto show = showWindowFromTray();
        co_await std::move(show);
        break;
      }
      case TrayMenuAction::version: {
        std::string url = webSiteUri("", {{"apptoken", core::sessionToken}});
        auto launch = launchUrl(std::move(url));
        co_await std::move(launch);
        break;
      }
      case TrayMenuAction::exitApp: {
        auto exit = exitApp();
        co_await std::move(exit);
        break;
      }
    }
  } catch (...) {
    core::appLog("托盘菜单操作失败: " + core::describeError(std::current_exception()) +
                 "\nat TrayController::onTrayMenuItemClicked");
  }
}

core::Task<void> TrayController::exitApp() {
  // Raised first so that clicks, initTray and showWindowFromTray do nothing while the steps below
  // wait. After a successful quit it stays set.
  exiting_ = true;
  std::exception_ptr error;
  try {
    auto off = setPreventClose(false);
    co_await std::move(off);
    auto dispose = disposeTray();
    co_await std::move(dispose);
    auto destroy = core::invokeWindowManager("destroy");
    co_await std::move(destroy);
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return;
  // Quitting failed: the application keeps running with its tray and close handling.
  exiting_ = false;
  // If setPreventClose(false) failed, disposeTray has not run and a ready tray stays as it is. If
  // destroy failed, the tray is already gone; init_ must be cleared, as initTray would otherwise
  // return the old finished result. exiting_ has to be false by now, or the retry would do
  // nothing.
  if (!trayReady_) {
    init_.reset();
    tasks_.spawn(retryInit());
  }
  auto on = setPreventClose(true);
  co_await std::move(on);
  std::rethrow_exception(error);
}

core::Task<void> TrayController::showWindowFromTray() {
  if (exiting_) co_return;
  auto minimized = core::invokeWindowManager("isMinimized");
  const engine::Value isMinimized = co_await std::move(minimized);
  // An answer that is not a boolean counts as not minimized, so the window is still shown and
  // focused.
  if (isMinimized.isBool() && isMinimized.asBool()) {
    auto restore = core::invokeWindowManager("restore");
    co_await std::move(restore);
  }
  auto show = core::invokeWindowManager("show");
  co_await std::move(show);
  auto focus = core::invokeWindowManager("focus");
  co_await std::move(focus);
  resetTrayIcon();
}

void TrayController::resetTrayIcon() {
  if (!trayReady_) return;
  // Detached because no caller waits for the image; the path is passed by value, so disposeTray
  // may clear loadedIcon_ meanwhile.
  setIconQuietly(loadedIcon_).detach();
}

core::Task<void> TrayController::disposeTray() {
  // Must come before trayReady_ is cleared, because resetTrayIcon does nothing without it.
  resetTrayIcon();
  trayReady_ = false;
  if (iconCreated_) {
    // Cleared before the first wait, so a second disposeTray that overlaps this one does not send
    // hide and destroy again. A failing hide does not keep destroy from being sent.
    iconCreated_ = false;
    events_.reset();
    // Hiding first lets a host drop the item before it disappears from the bus.
    try {
      auto hide = callTray("hide");
      co_await std::move(hide);
    } catch (const std::exception&) {
    }
    try {
      auto destroy = callTray("destroy");
      co_await std::move(destroy);
    } catch (const std::exception&) {
    }
  }
  events_.reset();
  menuActions_.clear();
  loadedIcon_.clear();
}

core::Task<bool> TrayController::isTrayIconVisible() {
  if (!trayReady_) co_return false;
  try {
    auto ask = callTray("isVisible");
    const engine::Value visible = co_await std::move(ask);
    co_return visible.isBool() && visible.asBool();
  } catch (const std::exception&) {
    co_return false;
  }
}

}  // namespace app
