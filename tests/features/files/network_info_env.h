// NetworkManager as python3-dbusmock's template on a bus of the test's own, which the
// process takes for its system bus, and the interface list as `ip -json addr` gives it.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "features/files/network_info_platform.h"
#include "tests/support/loop.h"
#include "tests/support/private_bus.h"

namespace netinfotest {

inline constexpr char kNmName[] = "org.freedesktop.NetworkManager";
inline constexpr char kNmPath[] = "/org/freedesktop/NetworkManager";
inline constexpr char kMockIface[] = "org.freedesktop.DBus.Mock";
inline constexpr guint32 kDeviceActivated = 100;

// The bus the process uses as its system bus; set before anything asks GIO for that bus.
inline void useOwnSystemBus() {
  static testsupport::PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  g_setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str(), TRUE);
}

class NetworkManagerMock {
 public:
  NetworkManagerMock() {
    GError* error = nullptr;
    server_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE, &error, "/usr/bin/python3", "-m",
                               "dbusmock", "--system", "--template", "networkmanager", nullptr);
    if (!server_) {
      ADD_FAILURE() << "python3-dbusmock: " << error->message;
      g_clear_error(&error);
      return;
    }
    bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus_) {
      ADD_FAILURE() << error->message;
      g_clear_error(&error);
      return;
    }
    bool owned = false;
    const guint watch = g_bus_watch_name_on_connection(
        bus_, kNmName, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer done) {
          *static_cast<bool*>(done) = true;
        },
        nullptr, &owned, nullptr);
    ready_ = testsupport::runLoopUntil([&] { return owned; });
    g_bus_unwatch_name(watch);
    EXPECT_TRUE(ready_) << "the mock never took its name";
  }

  ~NetworkManagerMock() {
    if (server_) {
      g_subprocess_force_exit(server_);
      g_subprocess_wait(server_, nullptr, nullptr);
      g_object_unref(server_);
    }
    if (bus_) {
      // Wait until the bus has seen the name go, so the next test starts without it.
      bool gone = false;
      const guint watch = g_bus_watch_name_on_connection(
          bus_, kNmName, G_BUS_NAME_WATCHER_FLAGS_NONE, nullptr,
          [](GDBusConnection*, const gchar*, gpointer done) { *static_cast<bool*>(done) = true; },
          &gone, nullptr);
      testsupport::runLoopUntil([&] { return gone; });
      g_bus_unwatch_name(watch);
      g_object_unref(bus_);
    }
  }

  bool ready() const { return ready_; }

  // A mock method on `path`, arguments in GVariant text form; gives the reply's first string.
  std::string call(const std::string& path, const std::string& method, const std::string& args) {
    GError* error = nullptr;
    GVariant* parameters = g_variant_parse(nullptr, args.c_str(), nullptr, nullptr, &error);
    if (!parameters) {
      ADD_FAILURE() << method << ": " << error->message;
      g_clear_error(&error);
      return {};
    }
    GVariant* reply = g_dbus_connection_call_sync(bus_, kNmName, path.c_str(), kMockIface,
                                                  method.c_str(), parameters, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (!reply) {
      ADD_FAILURE() << method << ": " << error->message;
      g_clear_error(&error);
      return {};
    }
    std::string first;
    if (g_variant_n_children(reply) > 0) {
      GVariant* child = g_variant_get_child_value(reply, 0);
      if (g_variant_is_of_type(child, G_VARIANT_TYPE_STRING))
        first = g_variant_get_string(child, nullptr);
      g_variant_unref(child);
    }
    g_variant_unref(reply);
    return first;
  }

  // A Wi-Fi device wlan0; with `ssid`, joined to an access point of that name with IPv4
  // 192.168.31.23/24 via 192.168.31.1 and a link-local and a routable IPv6 address.
  std::string addWifi(const std::string& ssid) {
    const std::string device =
        call(kNmPath, "AddWiFiDevice",
             "('mockwifi0', 'wlan0', " + std::to_string(kDeviceActivated) + ")");
    if (ssid.empty()) return device;
    const std::string ap = call(kNmPath, "AddAccessPoint",
                                "('" + device + "', 'ap0', '" + ssid +
                                    "', 'AA:BB:CC:DD:EE:FF', uint32 2, uint32 2437, uint32 54000, "
                                    "byte 80, uint32 0)");
    call(kNmPath, "AddObject",
         "('/org/freedesktop/NetworkManager/IP4Config/7', "
         "'org.freedesktop.NetworkManager.IP4Config',"
         " {'AddressData': <[{'address': <'192.168.31.23'>, 'prefix': <uint32 24>}]>,"
         " 'Gateway': <'192.168.31.1'>}, @a(ssss) [])");
    call(kNmPath, "AddObject",
         "('/org/freedesktop/NetworkManager/IP6Config/7', "
         "'org.freedesktop.NetworkManager.IP6Config',"
         " {'AddressData': <[{'address': <'fe80::1c2b:3aff:fe4d:5e6f'>, 'prefix': <uint32 64>},"
         " {'address': <'240e:3a1:4c2:1::23'>, 'prefix': <uint32 64>}]>, 'Gateway': <'fe80::1'>},"
         " @a(ssss) [])");
    call(device, "AddProperty",
         "('org.freedesktop.NetworkManager.Device.Wireless', 'ActiveAccessPoint', <objectpath '" +
             ap + "'>)");
    call(device, "AddProperty",
         "('org.freedesktop.NetworkManager.Device', 'Ip4Config',"
         " <objectpath '/org/freedesktop/NetworkManager/IP4Config/7'>)");
    call(device, "AddProperty",
         "('org.freedesktop.NetworkManager.Device', 'Ip6Config',"
         " <objectpath '/org/freedesktop/NetworkManager/IP6Config/7'>)");
    return device;
  }

 private:
  GSubprocess* server_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  bool ready_ = false;
};

// The interfaces of `ip -json addr`, loopback and link-local addresses left out, interfaces
// left empty dropped.
inline std::vector<files::NetworkInterface> ipCommandInterfaces() {
  std::vector<files::NetworkInterface> out;
  gchar* text = nullptr;
  gint status = 0;
  GError* error = nullptr;
  const char* argv[] = {"ip", "-json", "addr", nullptr};
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                    nullptr, &text, nullptr, &status, &error)) {
    ADD_FAILURE() << "ip: " << error->message;
    g_clear_error(&error);
    return out;
  }
  const auto links = nlohmann::json::parse(text ? text : "[]");
  g_free(text);
  for (const auto& link : links) {
    files::NetworkInterface entry{link.value("ifname", ""), {}};
    for (const auto& a : link.value("addr_info", nlohmann::json::array())) {
      const std::string local = a.value("local", "");
      const std::string family = a.value("family", "");
      if (local.starts_with("127.") || local == "::1") continue;
      if (files::isLinkLocalAddress(local)) continue;
      entry.addresses.push_back(files::InterfaceAddress{
          local, family == "inet6" ? files::AddressFamily::ipv6 : files::AddressFamily::ipv4});
    }
    if (!entry.addresses.empty()) out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace netinfotest
