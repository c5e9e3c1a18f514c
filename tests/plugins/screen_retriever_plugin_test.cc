#include "plugins/screen_retriever_plugin.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tests/plugins/plugin_test_util.h"

// Xlib's macros clash with GoogleTest's names, so it comes last.
#include <gdk/gdkx.h>

namespace {

TEST(ScreenRetrieverPlugin, DescribesTheDisplays) {
  ASSERT_TRUE(testsupport::haveDisplay());
  auto messenger = engine::Messenger::create();
  plugins::ScreenRetrieverPlugin plugin(messenger);
  engine::MethodChannel channel(messenger, plugins::kScreenRetrieverChannel, engine::Side::App);

  engine::Value all = plugintest::value(channel, "getAllDisplays");
  const auto& displays = all["displays"].asList();
  ASSERT_EQ(displays.size(), 1u);  // the test display has one screen
  const engine::Value& d = displays[0];
  // The X root window's size, read without the monitor API.
  Display* x = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  EXPECT_EQ(d["size"]["width"].asInt(), DisplayWidth(x, DefaultScreen(x)));
  EXPECT_EQ(d["size"]["height"].asInt(), DisplayHeight(x, DefaultScreen(x)));
  EXPECT_GT(d["visibleSize"]["width"].asInt(), 0);
  EXPECT_LE(d["visibleSize"]["height"].asInt(), d["size"]["height"].asInt());
  EXPECT_DOUBLE_EQ(d["scaleFactor"].asDouble(), 1.0);

  engine::Value primary = plugintest::value(channel, "getPrimaryDisplay");
  EXPECT_EQ(primary["size"], d["size"]);
  EXPECT_EQ(primary["id"].asString(), "0");
}

}  // namespace
