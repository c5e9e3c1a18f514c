// The state of the signed-in devices dialog: the list, this device's id, whether the first
// load ended and which row's offline request is pending, with the loads and the offline
// action. The view owns one per dialog; results that arrive once it is gone (or the dialog
// no longer shows) change nothing. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/proto/user.pb.h"

namespace account {

struct OnlineDevicesState {
  // In the answer's order, each without its session token or user id.
  std::vector<proto::WSUserLoginData> devices;
  std::optional<std::string> ownDeviceId;
  bool loaded = false;
  std::optional<std::size_t> busyIndex;
};

enum class DeviceIcon { phone, laptop, globe, generic };

// Exact comparison: android/ios/ohos phone, windows/macos/linux laptop, web globe.
DeviceIcon deviceIconForPlatform(const std::string& platform);
// "2025-03-07 09:05" in local time.
std::string formatLoginTime(std::int64_t loginTimeSeconds);
// "加载中...", "暂无设备登录", or "共 N 台设备登录中".
std::string devicesSubtitle(const OnlineDevicesState& state);

class OnlineDevicesModel {
 public:
  // Asks the user to confirm; true only for an explicit yes.
  using Confirm = std::function<core::Task<bool>()>;

  OnlineDevicesModel(std::function<void()> changed, std::function<bool()> shown, Confirm confirm);
  ~OnlineDevicesModel();

  const OnlineDevicesState& state() const { return state_; }

  // loadOnlineDevices and loadOwnDeviceId, side by side.
  void start();
  // Confirms, then forces the device offline.
  void confirmDeviceOffline(std::string deviceId, std::size_t index);

 private:
  core::Task<void> loadOnlineDevices();
  core::Task<void> loadOwnDeviceId();
  core::Task<void> runConfirm(std::string deviceId, std::size_t index);
  core::Task<void> forceDeviceOffline(std::string deviceId, std::size_t index);
  void update(const std::function<void(OnlineDevicesState&)>& change);

  std::function<void()> changed_;
  std::function<bool()> shown_;
  Confirm confirm_;
  OnlineDevicesState state_;
  core::TaskScope tasks_;
};

}  // namespace account
