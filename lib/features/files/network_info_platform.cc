/*
 * Reads the Wi-Fi values from NetworkManager over D-Bus and the interface addresses from
 * getifaddrs. The D-Bus side wraps GLib's callbacks in tasks, then walks from the manager to its
 * devices, to the active access point and to the IP configurations, reading cached proxy
 * properties at each step. A missing bus, object or property becomes null or none and passes
 * through the later steps without an error. The interface side blocks and throws when the system
 * call fails. Both sides share the address helpers for the link-local test.
 */
#include "features/files/network_info_platform.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "core/async/completer.h"

namespace files {

namespace {

constexpr char kNmName[] = "org.freedesktop.NetworkManager";
constexpr char kNmPath[] = "/org/freedesktop/NetworkManager";
constexpr char kNmManagerIface[] = "org.freedesktop.NetworkManager";
constexpr char kNmDeviceIface[] = "org.freedesktop.NetworkManager.Device";
constexpr char kNmWirelessIface[] = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr char kNmAccessPointIface[] = "org.freedesktop.NetworkManager.AccessPoint";
constexpr char kNmIp4Iface[] = "org.freedesktop.NetworkManager.IP4Config";
constexpr char kNmIp6Iface[] = "org.freedesktop.NetworkManager.IP6Config";
constexpr guint32 kNmWifiDeviceType = 2;

using NetinfoBus = std::shared_ptr<GDBusConnection>;
using NetinfoProxy = std::shared_ptr<GDBusProxy>;

// The system bus, or null when there is none. Not a coroutine: the request starts now.
core::Task<NetinfoBus> netinfoSystemBus() {
  core::Completer<NetinfoBus> done;
  auto result = done.task();
  // The callback runs after this function has returned, so it gets a heap copy of the completer;
  // the unique_ptr in the callback frees it.
  auto* slot = new core::Completer<NetinfoBus>(done);
  g_bus_get(
      G_BUS_TYPE_SYSTEM, nullptr,
      [](GObject*, GAsyncResult* res, gpointer data) {
        std::unique_ptr<core::Completer<NetinfoBus>> c(
            static_cast<core::Completer<NetinfoBus>*>(data));
        GError* error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(res, &error);
        // The reason for a failure is dropped; callers only see a null bus.
        g_clear_error(&error);
        c->complete(bus ? NetinfoBus(bus, g_object_unref) : NetinfoBus());
      },
      slot);
  return result;
}

// A proxy of one NetworkManager object with its properties loaded (none when the service is
// not there); null when it cannot be made. The request starts now.
core::Task<NetinfoProxy> netinfoProxy(const NetinfoBus& bus, const std::string& path,
                                      const char* iface) {
  core::Completer<NetinfoProxy> done;
  auto result = done.task();
  // GLib requires a valid object path here. readWifiValues passes "" for a configuration the
  // device lacks, and that ends as a null proxy without a request.
  if (!g_variant_is_object_path(path.c_str())) {
    done.complete(NetinfoProxy());
    return result;
  }
  auto* slot = new core::Completer<NetinfoProxy>(done);
  // Asking must not launch the service, and the values are read once, so no change signals are
  // subscribed to.
  const auto flags = static_cast<GDBusProxyFlags>(G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START |
                                                  G_DBUS_PROXY_FLAGS_DO_NOT_CONNECT_SIGNALS);
  g_dbus_proxy_new(
      bus.get(), flags, nullptr, kNmName, path.c_str(), iface, nullptr,
      [](GObject*, GAsyncResult* res, gpointer data) {
        std::unique_ptr<core::Completer<NetinfoProxy>> c(
            static_cast<core::Completer<NetinfoProxy>*>(data));
        GError* error = nullptr;
        GDBusProxy* proxy = g_dbus_proxy_new_finish(res, &error);
        g_clear_error(&error);
        c->complete(proxy ? NetinfoProxy(proxy, g_object_unref) : NetinfoProxy());
      },
      slot);
  return result;
}

// A cached property of `type`, or null (the caller unrefs).
GVariant* netinfoProperty(const NetinfoProxy& proxy, const char* name, const char* type) {
  if (!proxy) return nullptr;
  GVariant* v = g_dbus_proxy_get_cached_property(proxy.get(), name);
  if (v && !g_variant_is_of_type(v, G_VARIANT_TYPE(type))) {
    g_variant_unref(v);
    return nullptr;
  }
  return v;
}

std::optional<std::string> netinfoPath(const NetinfoProxy& proxy, const char* name) {
  GVariant* v = netinfoProperty(proxy, name, "o");
  if (!v) return std::nullopt;
  // The returned pointer belongs to the variant, so the text is copied before the unref.
  std::string path = g_variant_get_string(v, nullptr);
  g_variant_unref(v);
  // NetworkManager writes "/" where there is no object, for example no active access point.
  if (path == "/") return std::nullopt;
  return path;
}

std::optional<std::string> netinfoText(const NetinfoProxy& proxy, const char* name) {
  GVariant* v = netinfoProperty(proxy, name, "s");
  if (!v) return std::nullopt;
  std::string text = g_variant_get_string(v, nullptr);
  g_variant_unref(v);
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> netinfoSsid(const NetinfoProxy& proxy) {
  GVariant* v = netinfoProperty(proxy, "Ssid", "ay");
  if (!v) return std::nullopt;
  gsize n = 0;
  // The bytes carry no terminator, so the length goes along. An empty array may give a null
  // pointer, which becomes an empty name, not none.
  const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(v, &n, 1));
  std::string ssid(bytes ? bytes : "", bytes ? n : 0);
  g_variant_unref(v);
  // An SSID is any 32 bytes; one that is not text is shown with replacement characters.
  if (!g_utf8_validate(ssid.data(), static_cast<gssize>(ssid.size()), nullptr)) {
    gchar* valid = g_utf8_make_valid(ssid.data(), static_cast<gssize>(ssid.size()));
    ssid = valid;
    g_free(valid);
  }
  return ssid;
}

std::optional<guint32> netinfoUint(const NetinfoProxy& proxy, const char* name) {
  GVariant* v = netinfoProperty(proxy, name, "u");
  if (!v) return std::nullopt;
  const guint32 n = g_variant_get_uint32(v);
  g_variant_unref(v);
  return n;
}

std::vector<std::string> netinfoPaths(const NetinfoProxy& proxy, const char* name) {
  std::vector<std::string> out;
  GVariant* v = netinfoProperty(proxy, name, "ao");
  if (!v) return out;
  // "&o" lends pointers into the variant; emplace_back copies each one before the variant is
  // released.
  GVariantIter iter;
  g_variant_iter_init(&iter, v);
  const gchar* path = nullptr;
  while (g_variant_iter_next(&iter, "&o", &path)) out.emplace_back(path);
  g_variant_unref(v);
  return out;
}

struct NetinfoConfigAddress {
  std::string address;
  guint32 prefix = 0;
};

// The "AddressData" list of an IP configuration, in its order.
std::vector<NetinfoConfigAddress> netinfoAddressData(const NetinfoProxy& proxy) {
  std::vector<NetinfoConfigAddress> out;
  GVariant* v = netinfoProperty(proxy, "AddressData", "aa{sv}");
  if (!v) return out;
  GVariantIter iter;
  g_variant_iter_init(&iter, v);
  GVariant* entry = nullptr;
  // Each step hands over a new reference, hence the unref at the end of the loop body, which
  // entries without an address reach too.
  while ((entry = g_variant_iter_next_value(&iter))) {
    NetinfoConfigAddress a;
    const gchar* address = nullptr;
    if (g_variant_lookup(entry, "address", "&s", &address) && address) {
      a.address = address;
      // A missing prefix leaves the default 0.
      g_variant_lookup(entry, "prefix", "u", &a.prefix);
      out.push_back(std::move(a));
    }
    g_variant_unref(entry);
  }
  g_variant_unref(v);
  return out;
}

bool netinfoParse4(const std::string& text, in_addr& out) {
  return inet_pton(AF_INET, text.c_str(), &out) == 1;
}

std::string netinfoWithoutZone(const std::string& address) {
  return address.substr(0, address.find('%'));
}

// The caller must have checked for AF_INET or AF_INET6: anything that is not AF_INET is read as an
// IPv6 address.
bool netinfoIsLoopback(const sockaddr* sa) {
  if (sa->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
  return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
}

}  // namespace

std::optional<std::string> maskOfPrefix(int prefix) {
  if (prefix < 0 || prefix > 32) return std::nullopt;
  // Shifting a 32-bit value by 32 is undefined, so 0 is handled apart. For 24 the shift is 8,
  // giving 0xFFFFFF00, or 255.255.255.0.
  const guint32 bits = prefix == 0 ? 0u : ~0u << (32 - prefix);
  in_addr mask{};
  mask.s_addr = htonl(bits);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &mask, text, sizeof text);
  return std::string(text);
}

std::optional<std::string> broadcastOf(const std::string& ipv4, const std::string& mask) {
  in_addr address{}, bits{};
  if (!netinfoParse4(ipv4, address) || !netinfoParse4(mask, bits)) return std::nullopt;
  in_addr broadcast{};
  broadcast.s_addr = address.s_addr | ~bits.s_addr;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &broadcast, text, sizeof text);
  return std::string(text);
}

bool isLinkLocalAddress(const std::string& address) {
  const std::string bare = netinfoWithoutZone(address);
  in_addr v4{};
  // 0xA9FE is 169.254, the upper 16 bits in host order.
  if (netinfoParse4(bare, v4)) return (ntohl(v4.s_addr) >> 16) == 0xA9FE;
  in6_addr v6{};
  if (inet_pton(AF_INET6, bare.c_str(), &v6) == 1) return IN6_IS_ADDR_LINKLOCAL(&v6);
  return false;
}

core::Task<WifiValues> readWifiValues() {
  WifiValues values;
  NetinfoBus bus = co_await netinfoSystemBus();
  if (!bus) co_return values;
  const std::string managerPath = kNmPath;
  NetinfoProxy manager = co_await netinfoProxy(bus, managerPath, kNmManagerIface);
  // A null manager gives an empty list, so the search finds no device and the values stay none.
  const std::vector<std::string> devicePaths = netinfoPaths(manager, "Devices");

  // Every device is asked at once; the first Wi-Fi device with an access point is the one.
  std::vector<core::Task<NetinfoProxy>> deviceAsks;
  std::vector<core::Task<NetinfoProxy>> wirelessAsks;
  for (const auto& path : devicePaths) {
    // Each call sends its request at once, so the waits below overlap and do not add up. The two
    // vectors match devicePaths index by index.
    deviceAsks.push_back(netinfoProxy(bus, path, kNmDeviceIface));
    wirelessAsks.push_back(netinfoProxy(bus, path, kNmWirelessIface));
  }
  NetinfoProxy device;
  std::optional<std::string> accessPointPath;
  for (std::size_t i = 0; i < devicePaths.size(); ++i) {
    NetinfoProxy d = co_await std::move(deviceAsks[i]);
    NetinfoProxy w = co_await std::move(wirelessAsks[i]);
    // An unreadable type is none, which also differs from the constant, so that device is skipped.
    // The awaits come before this test, so every request is collected even after a device has been
    // found.
    if (device || netinfoUint(d, "DeviceType") != kNmWifiDeviceType) continue;
    accessPointPath = netinfoPath(w, "ActiveAccessPoint");
    // A Wi-Fi device without an access point leaves the search open for the next one. `device` and
    // accessPointPath are set together, which is what allows the dereference further down.
    if (accessPointPath) device = d;
  }
  if (!device) co_return values;

  // The access point and both address configurations together.
  const std::string ip4Path = netinfoPath(device, "Ip4Config").value_or("");
  const std::string ip6Path = netinfoPath(device, "Ip6Config").value_or("");
  auto apAsk = netinfoProxy(bus, *accessPointPath, kNmAccessPointIface);
  auto ip4Ask = netinfoProxy(bus, ip4Path, kNmIp4Iface);
  auto ip6Ask = netinfoProxy(bus, ip6Path, kNmIp6Iface);
  NetinfoProxy ap = co_await std::move(apAsk);
  NetinfoProxy ip4 = co_await std::move(ip4Ask);
  NetinfoProxy ip6 = co_await std::move(ip6Ask);

  values.name = netinfoSsid(ap);
  values.bssid = netinfoText(ap, "HwAddress");
  const auto v4 = netinfoAddressData(ip4);
  // Address, mask and broadcast all come from the first entry, so they belong together. A prefix
  // above 32 gives no mask and therefore no broadcast address.
  if (!v4.empty()) {
    values.ipv4Address = v4.front().address;
    values.subnetMask = maskOfPrefix(static_cast<int>(v4.front().prefix));
    if (values.subnetMask)
      values.broadcastAddress = broadcastOf(v4.front().address, *values.subnetMask);
  }
  values.gatewayIp = netinfoText(ip4, "Gateway");
  // A routable address before a link-local one, which every IPv6 link has.
  for (const auto& a : netinfoAddressData(ip6)) {
    // The first address is taken, then replaced only while it is link-local: fe80::1 followed by
    // 2001:db8::5 ends as 2001:db8::5, and later addresses change nothing.
    if (!values.ipv6Address ||
        (isLinkLocalAddress(*values.ipv6Address) && !isLinkLocalAddress(a.address))) {
      values.ipv6Address = a.address;
    }
  }
  co_return values;
}

std::vector<NetworkInterface> listNetworkInterfaces() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    throw std::runtime_error(std::string("getifaddrs: ") + std::strerror(errno));
  }
  std::vector<NetworkInterface> interfaces;
  // Finds or appends the entry by name. The reference lasts only until the next append, so it is
  // fetched anew for each list item.
  auto interfaceNamed = [&interfaces](const std::string& name) -> NetworkInterface& {
    for (auto& i : interfaces) {
      if (i.name == name) return i;
    }
    interfaces.push_back(NetworkInterface{name, {}});
    return interfaces.back();
  };
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_name) continue;
    // Every interface is met first by its link entry, so the list keeps the system's order.
    NetworkInterface& entry = interfaceNamed(it->ifa_name);
    const sockaddr* sa = it->ifa_addr;
    // An entry can have no address at all, and link entries have another family; both still
    // register the interface name above.
    if (!sa || (sa->sa_family != AF_INET && sa->sa_family != AF_INET6)) continue;
    if (netinfoIsLoopback(sa)) continue;
    const socklen_t length = sa->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    char host[NI_MAXHOST] = {};
    // NI_NUMERICHOST formats the address without a name lookup. An address that cannot be
    // formatted is left out.
    if (getnameinfo(sa, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) continue;
    if (isLinkLocalAddress(host)) continue;
    entry.addresses.push_back(InterfaceAddress{
        host, sa->sa_family == AF_INET ? AddressFamily::ipv4 : AddressFamily::ipv6});
  }
  freeifaddrs(list);
  // Done last, because an interface's addresses may come in any later entry of the list.
  std::erase_if(interfaces, [](const NetworkInterface& i) { return i.addresses.empty(); });
  return interfaces;
}

}  // namespace files
