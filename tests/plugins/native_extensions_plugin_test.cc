#include "plugins/native_extensions_plugin.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/features/composer/media_sends/clipboard_owners.h"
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

// A picture far larger than one step of the X transfer (256 KiB) arrives whole, from this
// process's own clipboard and from another program's.
TEST(NativeExtensionsPlugin, ReadsALargePictureWhole) {
  if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
  auto messenger = engine::Messenger::create();
  plugins::NativeExtensionsPlugin plugin(messenger);
  engine::MethodChannel app(messenger, plugins::kNativeExtensionsChannel);

  // Random pixels, stored: about 1.9 MB.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 800, 800);
  guint8* pixels = gdk_pixbuf_get_pixels(pixbuf);
  guint32 x = 7;
  for (gsize i = 0; i < gdk_pixbuf_get_byte_length(pixbuf); ++i) {
    x = x * 1664525u + 1013904223u;
    pixels[i] = static_cast<guint8>(x >> 24);
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, "compression", "0",
                                        nullptr));
  g_object_unref(pixbuf);
  const engine::Bytes png(buffer, buffer + size);
  g_free(buffer);
  ASSERT_GT(png.size(), 1024u * 1024u);

  auto readPng = [&] {
    return plugintest::value(app, "getClipboardData", engine::ValueMap{{"format", "image/png"}});
  };
  plugintest::value(app, "setClipboardImage", engine::ValueMap{{"bytes", png}, {"name", "a.png"}});
  engine::Value own = readPng();
  ASSERT_TRUE(own.isMap());
  EXPECT_TRUE(own["bytes"].asBytes() == png);
  EXPECT_EQ(own["suggestedName"].asString(), "clipboard.png");

  testsupport::TempDir dir;
  const std::string file = dir.file("big.png");
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  mediatest::ClipboardOwnerProcess owner(mediatest::ClipboardOwnerProcess::xclip("image/png", file),
                                         "image/png");
  ASSERT_TRUE(owner.ready());
  engine::Value other = readPng();
  ASSERT_TRUE(other.isMap());
  EXPECT_TRUE(other["bytes"].asBytes() == png);
}

}  // namespace
