/*
 * Loads the network page's state and supplies the labelling and copying behind it. A load awaits
 * the source's two functions in turn and replaces the whole state at once, so a reader of the
 * holder does not meet a half-filled result. The source is passed in, which lets the same load run
 * on platform calls or on substitutes. Addresses are labelled by their text alone, without asking
 * the system.
 */
#include "features/files/network_info.h"

#include <array>
#include <chrono>
#include <exception>
#include <utility>

#include "app/toast/toast.h"
#include "core/async/worker.h"
#include "core/log/log.h"
#include "ui/platform/clipboard.h"

namespace files {

namespace {

constexpr std::chrono::milliseconds kCopiedToastDuration{1000};
constexpr char kCopiedPrefix[] = "已复制 ";

struct NetinfoPrefixLabel {
  const char* prefix;
  const char* label;
};

// Tested in this order on the start of the full text; case matters.
constexpr std::array<NetinfoPrefixLabel, 6> kNetinfoPrefixLabels = {{
    {"2409", "移动公网"},
    {"2408", "联通公网"},
    {"240e", "电信公网"},
    {"240a", "广电公网"},
    {"fc", "内网"},
    {"fd", "内网"},
}};
constexpr char kLinkLocalLabel[] = "本地链路";

}  // namespace

bool isWifiConnected(const NetworkInfoState& state) {
  return state.wifiName && !state.wifiName->empty() && *state.wifiName != kPendingNetworkValue;
}

bool isPendingNetworkValue(const std::string& value) {
  return value.empty() || value == kPendingNetworkValue;
}

InterfaceAddressEntry labelAddress(const std::string& address, const std::string& interfaceName) {
  // Without a '%', find gives npos and substr keeps the whole text.
  InterfaceAddressEntry entry{address.substr(0, address.find('%')), interfaceName, std::nullopt};
  for (const auto& rule : kNetinfoPrefixLabels) {
    if (address.starts_with(rule.prefix)) {
      entry.label = rule.label;
      return entry;
    }
  }
  if (isLinkLocalAddress(address)) entry.label = kLinkLocalLabel;
  return entry;
}

NetworkInfoSource platformNetworkInfoSource() {
  return NetworkInfoSource{
      .wifi = [] { return readWifiValues(); },
      .interfaces = []() -> core::Task<std::vector<NetworkInterface>> {
        auto job = [] { return listNetworkInterfaces(); };
        co_return co_await core::runOnWorker(std::move(job));
      },
  };
}

core::Task<void> loadNetworkInfo(core::StateHolder<NetworkInfoState>& state,
                                 NetworkInfoSource source) {
  // Only the flag changes, so the values of an earlier load stay in place while the new one runs
  // and also if it fails.
  state.update([](NetworkInfoState s) {
    s.loading = true;
    return s;
  });
  WifiValues wifi;
  std::vector<NetworkInterface> interfaces;
  try {
    wifi = co_await source.wifi();
    interfaces = co_await source.interfaces();
  } catch (const std::exception& e) {
    core::appLog(std::string("network info: load failed: ") + e.what());
    state.update([](NetworkInfoState s) {
      s.loading = false;
      return s;
    });
    co_return;
  }
  // The BSSID is read with the rest but not shown.
  NetworkInfoState next;
  next.wifiName = std::move(wifi.name);
  next.ipv4Address = std::move(wifi.ipv4Address);
  next.ipv6Address = std::move(wifi.ipv6Address);
  next.gatewayIp = std::move(wifi.gatewayIp);
  next.subnetMask = std::move(wifi.subnetMask);
  next.broadcastAddress = std::move(wifi.broadcastAddress);
  next.interfaces = std::move(interfaces);
  next.loading = false;
  // Built from a fresh state, so a value the system no longer gives becomes none instead of
  // keeping its old text.
  state.set(std::move(next));
}

core::Task<bool> copyNetworkValue(std::string value, std::string label) {
  // Refuses before touching the clipboard, so the placeholder text can't be copied.
  if (isPendingNetworkValue(value)) co_return false;
  const bool copied = co_await ui::copyText(value);
  if (!copied) {
    core::appLog("network info: the clipboard refused the value");
    co_return false;
  }
  app::showToast(kCopiedPrefix + label, kCopiedToastDuration);
  co_return true;
}

}  // namespace files
