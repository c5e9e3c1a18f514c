// What the machine says about its network: the Wi-Fi values from NetworkManager over the
// system bus, and every interface address from getifaddrs.
//
//   WifiValues wifi = co_await files::readWifiValues();     // all none without NetworkManager
//   auto job = [] { return files::listNetworkInterfaces(); };
//   auto list = co_await core::runOnWorker(std::move(job));   // blocking: off the UI loop
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace files {

struct WifiValues {
  std::optional<std::string> name;
  std::optional<std::string> bssid;
  std::optional<std::string> ipv4Address;
  std::optional<std::string> ipv6Address;
  std::optional<std::string> gatewayIp;
  std::optional<std::string> subnetMask;
  std::optional<std::string> broadcastAddress;

  bool operator==(const WifiValues&) const = default;
};

enum class AddressFamily { ipv4, ipv6 };

struct InterfaceAddress {
  std::string address;  // as the system writes it; IPv6 may carry "%zone"
  AddressFamily family = AddressFamily::ipv4;

  bool operator==(const InterfaceAddress&) const = default;
};

struct NetworkInterface {
  std::string name;
  std::vector<InterfaceAddress> addresses;

  bool operator==(const NetworkInterface&) const = default;
};

// The active Wi-Fi device's access point and address configurations. A value the system
// does not give (no NetworkManager, no Wi-Fi, no address) stays none; never throws.
core::Task<WifiValues> readWifiValues();

// Every interface in the system's order with its addresses, loopback and link-local ones
// left out; an interface left without addresses is not listed. Blocks: call on a worker.
// Throws std::runtime_error when the system cannot enumerate.
std::vector<NetworkInterface> listNetworkInterfaces();

// "255.255.255.0" for 24; none outside 0..32.
std::optional<std::string> maskOfPrefix(int prefix);
// The broadcast address of `ipv4` under `mask` (dotted quads); none when either is not one.
std::optional<std::string> broadcastOf(const std::string& ipv4, const std::string& mask);
// 169.254.0.0/16 and fe80::/10 (a "%zone" suffix is ignored).
bool isLinkLocalAddress(const std::string& address);

}  // namespace files
