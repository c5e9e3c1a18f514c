// The network information page's state and the logic behind what it shows and copies.
//
//   core::StateHolder<NetworkInfoState> state;
//   scope.spawn(files::loadNetworkInfo(state, files::platformNetworkInfoSource()));
//   auto entry = files::labelAddress("240e:1::5%wlan0", "wlan0");   // "240e:1::5", 电信公网
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/state_holder.h"
#include "features/files/network_info_platform.h"

namespace files {

// What a value the system has not given shows; it cannot be copied.
inline constexpr char kPendingNetworkValue[] = "Loading...";

struct NetworkInfoState {
  std::optional<std::string> wifiName;
  std::optional<std::string> ipv4Address;
  std::optional<std::string> ipv6Address;
  std::optional<std::string> gatewayIp;
  std::optional<std::string> subnetMask;
  std::optional<std::string> broadcastAddress;
  std::vector<NetworkInterface> interfaces;
  bool loading = true;

  bool operator==(const NetworkInfoState&) const = default;
};

// A name that is set, not empty and not the pending text.
bool isWifiConnected(const NetworkInfoState& state);

struct InterfaceAddressEntry {
  std::string address;  // without the "%zone" suffix
  std::string interfaceName;
  std::optional<std::string> label;  // kind of network

  bool operator==(const InterfaceAddressEntry&) const = default;
};

InterfaceAddressEntry labelAddress(const std::string& address, const std::string& interfaceName);

// Where a load takes its values from: the platform, or a test's own.
struct NetworkInfoSource {
  std::function<core::Task<WifiValues>()> wifi;
  std::function<core::Task<std::vector<NetworkInterface>>()> interfaces;
};

// NetworkManager for the Wi-Fi values, getifaddrs on a worker for the interfaces.
NetworkInfoSource platformNetworkInfoSource();

// Sets loading, gathers the Wi-Fi values, then the interfaces, and stores them all in one
// change with loading off; on a failure only loading goes off. Run it in the page's task
// scope: the holder must outlive the task.
core::Task<void> loadNetworkInfo(core::StateHolder<NetworkInfoState>& state,
                                 NetworkInfoSource source);

// Puts a real value on the clipboard and shows "已复制 " + label for 1 s; an empty or pending
// value does nothing. False when nothing was copied.
core::Task<bool> copyNetworkValue(std::string value, std::string label);

// A value that cannot be copied (empty or pending).
bool isPendingNetworkValue(const std::string& value);

}  // namespace files
