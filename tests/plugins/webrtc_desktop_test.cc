// The engine's desktop capture on a real X display with a window manager (Xvfb and
// openbox): two windows of this process are listed with their names and thumbnails of what
// they show, a change of picture or title comes as an event, a window that closed is
// removed, the screen is listed, and a window is captured as a display stream.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "engine/texture_registry.h"
#include "plugins/rtc/desktop_sources.h"
#include "tests/plugins/rtc_app.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/support/colour_window.h"
#include "tests/support/loop.h"
#include "tests/ui/support/ui_test.h"

namespace {

using namespace rtctest;

using testsupport::ColourWindow;

// The colour in the middle of a PNG, as 0xRRGGBB; -1 when it does not decode.
long middleOf(const Value& thumbnail, int* width = nullptr, int* height = nullptr) {
  const engine::Bytes& bytes = thumbnail.asBytes();
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), nullptr);
  gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* p = gdk_pixbuf_loader_get_pixbuf(loader);
  long rgb = -1;
  if (p) {
    const guchar* px = gdk_pixbuf_get_pixels(p) +
                       gdk_pixbuf_get_height(p) / 2 * gdk_pixbuf_get_rowstride(p) +
                       gdk_pixbuf_get_width(p) / 2 * gdk_pixbuf_get_n_channels(p);
    rgb = (long(px[0]) << 16) | (px[1] << 8) | px[2];
    if (width) *width = gdk_pixbuf_get_width(p);
    if (height) *height = gdk_pixbuf_get_height(p);
  }
  g_object_unref(loader);
  return rgb;
}

const Value* byName(const Value& list, const std::string& name) {
  for (const Value& s : list.asList()) {
    if (s["name"].asString() == name) return &s;
  }
  return nullptr;
}

TEST(WebRtcDesktop, ListsWindowsWithLiveThumbnailsAndCapturesOne) {
  uitest::initGtkmm();
  RtcApp app;
  auto red = std::make_unique<ColourWindow>("桌面源 红", 1, 0, 0);
  ColourWindow blue("桌面源 蓝", 0, 0, 1);
  Value windows;
  // The window manager lists them once it has mapped them.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    windows = app.call("getDesktopSources", {{"types", ValueList{"window"}}});
    const Value* r = byName(windows, "桌面源 红");
    const Value* b = byName(windows, "桌面源 蓝");
    return r && b && middleOf((*r)["thumbnail"]) == 0xFF0000 &&
           middleOf((*b)["thumbnail"]) == 0x0000FF;
  })) << windows.debugString();
  const Value redSource = *byName(windows, "桌面源 红");
  const Value blueSource = *byName(windows, "桌面源 蓝");
  EXPECT_EQ(redSource["type"].asString(), "window");
  EXPECT_EQ(redSource["id"].asString().rfind("window:", 0), 0u);
  int w = 0, h = 0;
  middleOf(redSource["thumbnail"], &w, &h);
  EXPECT_LE(w, plugins::rtc::kThumbnailWidth);
  EXPECT_LE(h, plugins::rtc::kThumbnailHeight);
  EXPECT_EQ(w * 3, h * 4);  // 400 by 300, proportions kept

  // The picture and the title change; the window manager drops a closed window.
  blue.paint(0, 1, 0);
  blue.window().set_title("桌面源 绿");
  red.reset();
  // The X server and the window manager take their time: each change may come with another
  // update than the others.
  bool removed = false, renamed = false, repainted = false;
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    app.events.clear();
    app.call("updateDesktopSources", {{"types", ValueList{"window"}}});
    for (const Value& e : app.events) {
      const std::string name = e["event"].asString();
      removed |= name == "desktopSourceRemoved" && e["sourceId"] == redSource["id"];
      renamed |= name == "desktopSourceNameChanged" && e["sourceId"] == blueSource["id"] &&
                 e["name"].asString() == "桌面源 绿";
      repainted |= name == "desktopSourceThumbnailChanged" && e["sourceId"] == blueSource["id"] &&
                   middleOf(e["thumbnail"]) == 0x00FF00;
    }
    return removed && renamed && repainted;
  })) << removed << renamed << repainted;

  // The screen: the whole display at 16:9 in the thumbnail.
  Value screens = app.call("getDesktopSources", {{"types", ValueList{"screen"}}});
  ASSERT_EQ(screens.asList().size(), 1u) << screens.debugString();
  EXPECT_EQ(screens.asList()[0]["id"].asString(), "screen:0");
  middleOf(screens.asList()[0]["thumbnail"], &w, &h);
  EXPECT_EQ(w, plugins::rtc::kThumbnailWidth);
  EXPECT_EQ(h, plugins::rtc::kThumbnailHeight);

  // The window as a display stream, at the rate asked for: frames of its size arrive.
  Value stream =
      app.call("getDisplayMedia",
               {{"constraints",
                 ValueMap{{"video", ValueMap{{"deviceId", ValueMap{{"exact", blueSource["id"]}}},
                                             {"mandatory", ValueMap{{"frameRate", 30.0}}}}}}}});
  ASSERT_EQ(stream["tracks"].asList().size(), 1u);
  const std::int64_t texture = app.call("createVideoRenderer")["textureId"].asInt();
  app.call("videoRendererSetSource",
           {{"textureId", texture}, {"trackId", stream["tracks"].asList()[0]["id"]}});
  auto registered = engine::TextureRegistry::instance().lookup(texture);
  ASSERT_TRUE(registered);
  EXPECT_TRUE(testsupport::runLoopUntil([&] {
    auto f = registered->frame();
    return f && f->width == 400 && f->height == 300;
  }));
  app.call("videoRendererDispose", {{"textureId", texture}});
  app.call("streamDispose", {{"streamId", stream["streamId"]}});

  // Ids that name no source are refused before anything is started.
  for (const char* id :
       {"window:", "window:12x", "screen:9", "window:1 ! filesink", "/dev/video0"}) {
    auto r = app.attempt("getDisplayMedia",
                         {{"constraints", ValueMap{{"video", ValueMap{{"deviceId", id}}}}}});
    EXPECT_FALSE(r.ok()) << id;
  }
}

}  // namespace
