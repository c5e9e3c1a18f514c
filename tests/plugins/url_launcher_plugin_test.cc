#include "plugins/url_launcher_plugin.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/plugins/plugin_test_util.h"

namespace {

using engine::MethodChannel;
using engine::Side;
using engine::ValueMap;

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
}

// A private desktop with one handler for the scheme "larkbaytest" that records what it got.
class UrlLauncherPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string apps = dir_.file("data/applications");
    g_mkdir_with_parents(apps.c_str(), 0700);
    g_mkdir_with_parents(dir_.file("config").c_str(), 0700);
    const std::string script = dir_.file("handler.sh");
    writeFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + dir_.file("launched") + "'\n");
    g_chmod(script.c_str(), 0700);
    writeFile(apps + "/larkbay-probe.desktop",
              "[Desktop Entry]\nType=Application\nName=Probe\nExec=" + script +
                  " %u\nMimeType=x-scheme-handler/larkbaytest;\n");
    writeFile(dir_.file("config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/larkbaytest=larkbay-probe.desktop\n");
    g_setenv("XDG_DATA_HOME", dir_.file("data").c_str(), TRUE);
    g_setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), TRUE);
  }

  testsupport::TempDir dir_;
};

TEST_F(UrlLauncherPluginTest, OpensAddressesWithTheSchemeHandler) {
  auto messenger = engine::Messenger::create();
  plugins::UrlLauncherPlugin plugin(messenger);
  MethodChannel channel(messenger, plugins::kUrlLauncherChannel, Side::App);

  struct Case {
    std::string url;
    bool expected;
  } cases[] = {
      {"larkbaytest://chat-add?id=1", true},
      {"nosuchscheme-larkbay://x", false},
      {"", false},
      {"not an address", false},
      {dir_.file("handler.sh"), true},  // an existing local file
      {dir_.file("absent.pdf"), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plugintest::value(channel, "canLaunch", ValueMap{{"url", c.url}}).asBool(),
              c.expected)
        << c.url;
  }

  EXPECT_TRUE(
      plugintest::value(channel, "launch",
                        ValueMap{{"url", "larkbaytest://chat-add?id=1"}, {"mode", "default"}})
          .asBool());
  const std::string launched = dir_.file("launched");
  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return g_file_test(launched.c_str(), G_FILE_TEST_EXISTS); }));
  std::string got;
  testsupport::runLoopUntil([&] {
    std::ifstream in(launched);
    std::getline(in, got);
    return !got.empty();
  });
  EXPECT_EQ(got, "larkbaytest://chat-add?id=1");

  EXPECT_FALSE(
      plugintest::value(channel, "launch", ValueMap{{"url", "nosuchscheme-larkbay://x"}}).asBool());
}

}  // namespace
