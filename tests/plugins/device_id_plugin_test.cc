#include "plugins/device_id_plugin.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/plugins/plugin_test_util.h"

namespace {

using engine::MethodChannel;
using engine::Side;

std::string readMachineId() {
  std::ifstream in(plugins::kDefaultMachineIdPath);
  std::string id;
  in >> id;
  return id;
}

TEST(DeviceIdPlugin, BothKindsAreStableDistinctAndHideTheMachineId) {
  const std::string machineId = readMachineId();
  ASSERT_FALSE(machineId.empty()) << "this machine has no /etc/machine-id";

  auto messenger = engine::Messenger::create();
  plugins::DeviceIdPlugin first(messenger, plugins::DeviceIdPlugin::Kind::App);
  plugins::DeviceIdPlugin second(messenger, plugins::DeviceIdPlugin::Kind::Unique);
  MethodChannel info(messenger, plugins::kDeviceInfoChannel, Side::App);
  MethodChannel unique(messenger, plugins::kUniqueDeviceIdChannel, Side::App);

  const std::string a = plugintest::value(info, "getDeviceId").asString();
  const std::string b = plugintest::value(unique, "getUniqueId").asString();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(b.size(), 64u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, plugintest::value(info, "getDeviceId").asString());
  EXPECT_EQ(b, plugintest::value(unique, "getUniqueId").asString());
  for (const std::string& id : {a, b}) {
    EXPECT_EQ(id.find(machineId), std::string::npos);
    EXPECT_EQ(id.find(machineId.substr(0, 8)), std::string::npos);
  }
  // A fresh plugin (a later run) gives the same answer.
  auto again = engine::Messenger::create();
  plugins::DeviceIdPlugin later(again, plugins::DeviceIdPlugin::Kind::Unique);
  MethodChannel laterChannel(again, plugins::kUniqueDeviceIdChannel, Side::App);
  EXPECT_EQ(plugintest::value(laterChannel, "getUniqueId").asString(), b);

  EXPECT_EQ(plugintest::call(info, "getUniqueId").error().code, engine::kErrorNotImplemented);
}

TEST(DeviceIdPlugin, KeyedHashDependsOnIdAndKey) {
  EXPECT_EQ(plugins::keyedMachineHash("", "k"), "");
  EXPECT_NE(plugins::keyedMachineHash("abc", "k1"), plugins::keyedMachineHash("abc", "k2"));
  EXPECT_NE(plugins::keyedMachineHash("abc", "k1"), plugins::keyedMachineHash("abd", "k1"));
  // HMAC-SHA256 test vector (RFC 4231 case 2).
  EXPECT_EQ(plugins::keyedMachineHash("what do ya want for nothing?", "Jefe"),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(DeviceIdPlugin, MissingMachineIdIsAnError) {
  testsupport::TempDir dir;
  auto messenger = engine::Messenger::create();
  plugins::DeviceIdPlugin plugin(messenger, plugins::DeviceIdPlugin::Kind::Unique,
                                 dir.file("absent"));
  MethodChannel channel(messenger, plugins::kUniqueDeviceIdChannel, Side::App);
  engine::MethodResult r = plugintest::call(channel, "getUniqueId");
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, "unavailable");
}

}  // namespace
