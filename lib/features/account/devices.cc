/*
 * Keeps the state behind the list of signed-in devices and turns it into text and icons. start()
 * launches two independent loads, while confirmDeviceOffline() runs question, request and list
 * change in sequence. The coroutines change the state through update(), which then calls the
 * change hook, and after a wait they ask shown_ before touching the state or showing a toast.
 * Request errors are logged and end here, so one failed load leaves the other alone.
 */
#include "features/account/devices.h"

#include <cstdio>
#include <ctime>
#include <exception>

#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/log/log.h"
#include "features/account/binding.h"
#include "features/account/devices_api.h"

namespace account {

namespace {

constexpr int kOfflineDone = 1;
constexpr const char* kLoadFailed = "加载设备列表失败";
constexpr const char* kOfflineRefused = "下线失败";
constexpr const char* kOfflineFailed = "网络异常，下线失败";

}  // namespace

DeviceIcon deviceIconForPlatform(const std::string& platform) {
  if (platform == "android" || platform == "ios" || platform == "ohos") return DeviceIcon::phone;
  if (platform == "windows" || platform == "macos" || platform == "linux") {
    return DeviceIcon::laptop;
  }
  if (platform == "web") return DeviceIcon::globe;
  return DeviceIcon::generic;
}

std::string formatLoginTime(std::int64_t loginTimeSeconds) {
  const std::time_t when = static_cast<std::time_t>(loginTimeSeconds);
  std::tm local{};
  localtime_r(&when, &local);
  char text[64];
  // tm counts years from 1900 and months from 0: tm_year 125 and tm_mon 2 print as 2025-03.
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min);
  return text;
}

std::string devicesSubtitle(const OnlineDevicesState& state) {
  // Tested before the list, because an empty list means nothing until the first load has ended.
  if (!state.loaded) return "加载中...";
  if (state.devices.empty()) return "暂无设备登录";
  return "共 " + std::to_string(state.devices.size()) + " 台设备登录中";
}

OnlineDevicesModel::OnlineDevicesModel(std::function<void()> changed, std::function<bool()> shown,
                                       Confirm confirm)
    : changed_(std::move(changed)), shown_(std::move(shown)), confirm_(std::move(confirm)) {}

// The coroutines use this object after their waits, so they are cancelled before its members go.
OnlineDevicesModel::~OnlineDevicesModel() { tasks_.cancelAll(); }

void OnlineDevicesModel::start() {
  tasks_.spawn(loadOnlineDevices());
  tasks_.spawn(loadOwnDeviceId());
}

void OnlineDevicesModel::update(const std::function<void(OnlineDevicesState&)>& change) {
  change(state_);
  if (changed_) changed_();
}

core::Task<void> OnlineDevicesModel::loadOnlineDevices() {
  std::vector<proto::WSUserLoginData> devices;
  bool ok = false;
  try {
    auto request = fetchOnlineClients();
    proto::UserClientsResponse answer = co_await std::move(request);
    // Other devices' tokens go no further than this answer.
    for (auto& d : *answer.mutable_wsuserlogindata()) {
      // Erased before the copy below, so the records kept in the state never hold the token.
      eraseSecrets(d);
      devices.push_back(d);
    }
    ok = true;
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  if (!shown_()) co_return;
  if (!ok) app::showToast(kLoadFailed);
  update([&](OnlineDevicesState& s) {
    if (ok) s.devices = std::move(devices);
    // Set after a failure too, so the subtitle leaves "加载中..."; the list itself is then left as it
    // was.
    s.loaded = true;
  });
}

core::Task<void> OnlineDevicesModel::loadOwnDeviceId() {
  try {
    auto request = core::getDeviceId();
    std::string id = co_await std::move(request);
    if (!shown_()) co_return;
    update([&](OnlineDevicesState& s) { s.ownDeviceId = id; });
  } catch (...) {
    core::logApiError(std::current_exception());
  }
}

void OnlineDevicesModel::confirmDeviceOffline(std::string deviceId, std::size_t index) {
  tasks_.spawn(runConfirm(std::move(deviceId), index));
}

// The row is marked busy only after a yes; a refusal or a closed dialog leaves the state
// untouched.
core::Task<void> OnlineDevicesModel::runConfirm(std::string deviceId, std::size_t index) {
  auto ask = confirm_();
  const bool yes = co_await std::move(ask);
  if (!yes || !shown_()) co_return;
  auto force = forceDeviceOffline(std::move(deviceId), index);
  co_await std::move(force);
}

core::Task<void> OnlineDevicesModel::forceDeviceOffline(std::string deviceId, std::size_t index) {
  update([&](OnlineDevicesState& s) { s.busyIndex = index; });
  std::string answer;
  bool failed = false;
  try {
    // Passes a copy: deviceId is needed again below to find the row.
    auto request = postDeviceOffline(deviceId);
    answer = co_await std::move(request);
  } catch (...) {
    core::logApiError(std::current_exception());
    failed = true;
  }
  if (!shown_()) co_return;
  std::optional<Envelope> reply;
  if (!failed) reply = decodeEnvelope(answer);  // a lost connection gives "": not JSON
  // A thrown error, a lost connection and an answer that does not decode all end here with the
  // network text.
  if (!reply) {
    app::showToast(kOfflineFailed);
  } else if (reply->code == kOfflineDone) {
    app::showToast("设备已下线");
    // Matched by id and not by index, since the list may have changed during the wait and the
    // index may point at another device.
    update([&](OnlineDevicesState& s) {
      std::erase_if(s.devices,
                    [&](const proto::WSUserLoginData& d) { return d.deviceid() == deviceId; });
    });
  } else {
    app::showToast(reply->msg.empty() ? kOfflineRefused : reply->msg);
  }
  // Success, refusal and failure all come through here, so the row does not stay busy while the
  // dialog is shown.
  update([](OnlineDevicesState& s) { s.busyIndex.reset(); });
}

}  // namespace account
