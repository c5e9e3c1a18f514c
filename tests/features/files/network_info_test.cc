#include "features/files/network_info.h"

#include <gtest/gtest.h>

namespace {

using files::InterfaceAddressEntry;
using files::labelAddress;

TEST(NetworkInfoLabels, AddressesAreShownWithoutZoneAndLabelledByTheirStart) {
  struct Case {
    const char* address;
    const char* shown;
    std::optional<std::string> label;
  };
  const Case cases[] = {
      {"2409:8a1e:6c::1", "2409:8a1e:6c::1", "移动公网"},
      {"2408:8207:2d0::5", "2408:8207:2d0::5", "联通公网"},
      {"240e:3a1:4c2:1::23%wlan0", "240e:3a1:4c2:1::23", "电信公网"},
      {"240a:42b0::9", "240a:42b0::9", "广电公网"},
      {"fc00::1", "fc00::1", "内网"},
      // Unique local, not link-local, whatever else it looks like.
      {"fd12:3456::1%eth0", "fd12:3456::1", "内网"},
      // The prefixes are lower case, as the system writes them.
      {"FD12:3456::1", "FD12:3456::1", std::nullopt},
      {"fe80::1c2b:3aff:fe4d:5e6f%wlan0", "fe80::1c2b:3aff:fe4d:5e6f", "本地链路"},
      {"febf::1", "febf::1", "本地链路"},
      {"fec0::1", "fec0::1", std::nullopt},
      {"169.254.10.20", "169.254.10.20", "本地链路"},
      {"169.255.0.1", "169.255.0.1", std::nullopt},
      // IPv4 never matches a prefix rule, though its text may start the same.
      {"240.14.0.1", "240.14.0.1", std::nullopt},
      {"192.168.31.23", "192.168.31.23", std::nullopt},
      {"2001:db8::1", "2001:db8::1", std::nullopt},
      {"%eth0", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(labelAddress(c.address, "wlan0"), (InterfaceAddressEntry{c.shown, "wlan0", c.label}))
        << c.address;
  }
}

TEST(NetworkInfoLabels, OnlyARealWifiNameCountsAsConnected) {
  files::NetworkInfoState s;
  EXPECT_FALSE(files::isWifiConnected(s));
  for (const char* name : {"", "Loading..."}) {
    s.wifiName = name;
    EXPECT_FALSE(files::isWifiConnected(s)) << name;
  }
  s.wifiName = "TestNet";
  EXPECT_TRUE(files::isWifiConnected(s));
}

TEST(NetworkInfoLabels, MaskAndBroadcastFollowThePrefix) {
  EXPECT_EQ(files::maskOfPrefix(24), "255.255.255.0");
  EXPECT_EQ(files::maskOfPrefix(0), "0.0.0.0");
  EXPECT_EQ(files::maskOfPrefix(32), "255.255.255.255");
  EXPECT_EQ(files::maskOfPrefix(19), "255.255.224.0");
  EXPECT_EQ(files::maskOfPrefix(33), std::nullopt);
  EXPECT_EQ(files::maskOfPrefix(-1), std::nullopt);
  EXPECT_EQ(files::broadcastOf("192.168.31.23", "255.255.255.0"), "192.168.31.255");
  EXPECT_EQ(files::broadcastOf("10.20.37.5", "255.255.224.0"), "10.20.63.255");
  EXPECT_EQ(files::broadcastOf("10.0.0.1", "255.255.255.255"), "10.0.0.1");
  EXPECT_EQ(files::broadcastOf("fd00::1", "255.255.255.0"), std::nullopt);
  EXPECT_EQ(files::broadcastOf("10.0.0.1", "nonsense"), std::nullopt);
}

}  // namespace
