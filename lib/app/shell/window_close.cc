#include "app/shell/window_close.h"

#include "app/tray/status_notifier_host.h"
#include "app/tray/tray_controller.h"
#include "core/channels/platform_channel.h"
#include "core/lifecycle/window_events.h"

namespace app {

core::Task<bool> canHideToTray(TrayController& tray) {
  auto visible = tray.isTrayIconVisible();
  if (!co_await std::move(visible)) co_return false;
  auto host = isStatusNotifierHostRegistered();
  if (!co_await std::move(host)) co_return false;
  // The icon may have gone while the host was asked.
  auto again = tray.isTrayIconVisible();
  co_return co_await std::move(again);
}

core::Task<void> onWindowClose(TrayController& tray) {
  auto ask = core::invokeWindowManager("isPreventClose");
  const engine::Value prevent = co_await std::move(ask);
  if (!prevent.isBool() || !prevent.asBool()) co_return;
  auto canHide = canHideToTray(tray);
  if (co_await std::move(canHide)) {
    auto hide = core::invokeWindowManager("hide");
    co_await std::move(hide);
    co_return;
  }
  auto off =
      core::invokeWindowManager("setPreventClose", engine::ValueMap{{"isPreventClose", false}});
  co_await std::move(off);
  auto close = core::invokeWindowManager("close");
  co_await std::move(close);
}

}  // namespace app
