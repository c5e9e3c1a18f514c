#include "plugins/native_extensions_plugin.h"

#include <gtest/gtest.h>

#include "tests/plugins/plugin_test_util.h"

namespace {

TEST(NativeExtensionsPlugin, ClipboardTextRoundTripsThroughTheDesktop) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  auto messenger = engine::Messenger::create();
  plugins::NativeExtensionsPlugin plugin(messenger);
  engine::MethodChannel app(messenger, plugins::kNativeExtensionsChannel);

  plugintest::value(app, "setClipboardText", engine::ValueMap{{"text", "复制成功 ok"}});
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "复制成功 ok");
  g_free(text);
  EXPECT_EQ(plugintest::value(app, "getClipboardText").asString(), "复制成功 ok");

  EXPECT_FALSE(plugintest::call(app, "setClipboardText", engine::ValueMap{}).ok());
  EXPECT_FALSE(plugintest::call(app, "setClipboardImage",
                                engine::ValueMap{{"bytes", engine::Bytes{1, 2, 3}}})
                   .ok());
}

TEST(NativeExtensionsPlugin, OffersTheKnownFormatsOfTheClipboardAndTheDataOfOne) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  auto messenger = engine::Messenger::create();
  plugins::NativeExtensionsPlugin plugin(messenger);
  engine::MethodChannel app(messenger, plugins::kNativeExtensionsChannel);

  plugintest::value(app, "setClipboardText", engine::ValueMap{{"text", "第一行\n第二行"}});
  const engine::Value formats = plugintest::value(app, "getClipboardFormats");
  ASSERT_TRUE(formats.isList());
  ASSERT_EQ(formats.asList().size(), 1u);
  EXPECT_EQ(formats.asList()[0].asString(), "text/plain");
  EXPECT_EQ(plugintest::value(app, "getClipboardData", engine::ValueMap{{"format", "text/plain"}})
                .asString(),
            "第一行\n第二行");
  // A format the clipboard does not hold gives nothing; an unknown one is refused.
  EXPECT_TRUE(plugintest::value(app, "getClipboardData", engine::ValueMap{{"format", "image/png"}})
                  .isNull());
  EXPECT_FALSE(
      plugintest::call(app, "getClipboardData", engine::ValueMap{{"format", "text/html"}}).ok());
}

}  // namespace
