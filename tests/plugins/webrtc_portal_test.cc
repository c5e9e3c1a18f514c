// The engine's screen cast without X11: a stand-in desktop portal on a private session bus,
// over a PipeWire daemon of the test's own with a video node of a plain colour. The portal's
// kinds are listed as one source each, a source opened goes through the portal's requests and
// delivers the node's frames through the fd it handed over, and a cast ends with its session,
// as does one whose dialog is cancelled or still open when the engine goes.
#include <gdk/gdk.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include "engine/texture_registry.h"
#include "tests/plugins/rtc_app.h"
#include "tests/plugins/rtc_sanitizer_options.h"
#include "tests/support/line_peer.h"
#include "tests/support/private_bus.h"

namespace {

using namespace rtctest;

constexpr int kCastWidth = 320;
constexpr int kCastHeight = 240;

ValueMap displayOf(const std::string& id) {
  return {
      {"constraints", ValueMap{{"video", ValueMap{{"deviceId", ValueMap{{"exact", id}}},
                                                  {"mandatory", ValueMap{{"frameRate", 15.0}}}}}}}};
}

class TempDir {
 public:
  TempDir() : path_(g_dir_make_tmp("larkbay-portal-XXXXXX", nullptr)) {}
  ~TempDir() {
    if (!path_.empty()) {
      const char* argv[] = {"rm", "-rf", path_.c_str(), nullptr};
      g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr);
    }
  }
  std::string sub(const std::string& name) const {
    const std::string p = path_ + "/" + name;
    g_mkdir_with_parents(p.c_str(), 0700);
    return p;
  }

 private:
  std::string path_;
};

TEST(WebRtcPortal, ListsThePortalsKindsAndCastsTheChosenStream) {
  // GDK runs on Wayland (GDK_BACKEND, set by the build), or here on nothing: not X11, so the
  // engine asks the portal.
  GdkDisplay* display = gdk_display_get_default();
  ASSERT_TRUE(!display || !g_str_has_prefix(G_OBJECT_TYPE_NAME(display), "GdkX11"));
  TempDir dir;
  // This process's own PipeWire address leads nowhere: frames can come only through the fd.
  g_setenv("XDG_RUNTIME_DIR", dir.sub("own").c_str(), TRUE);
  testsupport::PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().empty());
  g_setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), TRUE);
  RtcApp app;

  // Without a portal there is nothing to list.
  EXPECT_FALSE(app.attempt("getDesktopSources", {{"types", ValueList{"screen"}}}).ok());

  testsupport::LinePeer portal({"/usr/bin/python3", peerScript("screencast_portal.py"), "--runtime",
                                dir.sub("pipewire"), "--width", std::to_string(kCastWidth),
                                "--height", std::to_string(kCastHeight)});
  ASSERT_FALSE(portal.take("ready", {}, std::chrono::seconds(30)).is_null()) << portal.errors();

  const Value both = app.call("getDesktopSources", {{"types", ValueList{"screen", "window"}}});
  ASSERT_EQ(both.asList().size(), 2u) << both.debugString();
  EXPECT_EQ(both.asList()[0]["id"].asString(), "portal:screen");
  EXPECT_EQ(both.asList()[0]["type"].asString(), "screen");
  EXPECT_EQ(both.asList()[1]["id"].asString(), "portal:window");
  EXPECT_EQ(both.asList()[1]["type"].asString(), "window");
  EXPECT_FALSE(both.asList()[0].has("thumbnail"));
  const Value screens = app.call("getDesktopSources", {{"types", ValueList{"screen"}}});
  ASSERT_EQ(screens.asList().size(), 1u);
  // An update of an unchanged portal says nothing.
  app.events.clear();
  app.call("updateDesktopSources", {{"types", ValueList{"screen"}}});
  EXPECT_TRUE(app.events.empty()) << app.events.size();

  // The screen source: the portal is asked for one monitor, with the cursor in the picture
  // and nothing kept for later; the node's frames arrive at its size.
  const Value stream = app.call("getDisplayMedia", displayOf("portal:screen"));
  ASSERT_EQ(stream["tracks"].asList().size(), 1u) << stream.debugString();
  for (const char* method : {"CreateSession", "SelectSources", "Start", "OpenPipeWireRemote"}) {
    const auto call =
        portal.take("call", [&](const nlohmann::json& e) { return e["method"] == method; });
    if (std::string(method) == "SelectSources") {
      EXPECT_EQ(call["options"]["types"], 1);
      EXPECT_EQ(call["options"]["multiple"], false);
      EXPECT_EQ(call["options"]["cursor_mode"], 2);
      EXPECT_FALSE(call["options"].contains("persist_mode"));
      EXPECT_FALSE(call["options"].contains("restore_token"));
    }
  }
  const std::int64_t texture = app.call("createVideoRenderer")["textureId"].asInt();
  app.call("videoRendererSetSource",
           {{"textureId", texture}, {"trackId", stream["tracks"].asList()[0]["id"]}});
  auto registered = engine::TextureRegistry::instance().lookup(texture);
  ASSERT_TRUE(registered);
  EXPECT_TRUE(testsupport::runLoopUntil([&] {
    auto f = registered->frame();
    if (!f || f->width != kCastWidth || f->height != kCastHeight) return false;
    const std::uint8_t* middle = f->pixels() + f->height / 2 * f->stride + f->width / 2 * 4;
    return middle[1] > 200 && middle[0] < 60 && middle[2] < 60;  // the node's green
  }));
  app.call("videoRendererDispose", {{"textureId", texture}});
  // Done with the stream: its portal session is closed.
  app.call("streamDispose", {{"streamId", stream["streamId"]}});
  EXPECT_FALSE(portal.take("closed").is_null());

  // The user cancels the portal's dialog: no stream, and the session does not linger.
  portal.send({{"cmd", "respond"}, {"code", 1}});
  EXPECT_FALSE(app.attempt("getDisplayMedia", displayOf("portal:window")).ok());
  const auto select =
      portal.take("call", [](const nlohmann::json& e) { return e["method"] == "SelectSources"; });
  EXPECT_EQ(select["options"]["types"], 2);
  EXPECT_FALSE(portal.take("call", [](const nlohmann::json& e) { return e["method"] == "Start"; })
                   .is_null());
  EXPECT_FALSE(portal.take("closed").is_null());
  // An id the portal does not offer is refused before anything is asked.
  EXPECT_FALSE(app.attempt("getDisplayMedia", displayOf("portal:anything")).ok());

  // The engine goes while the portal's dialog is open: the session is closed, and the
  // dialog's late end reaches nobody.
  portal.send({{"cmd", "respond"}, {"code", -1}});
  bool succeeded = false;
  app.channel.invokeMethod("getDisplayMedia", Value(displayOf("portal:screen")),
                           [&](const engine::MethodResult& r) { succeeded = r.ok(); });
  EXPECT_FALSE(portal.take("call", [](const nlohmann::json& e) { return e["method"] == "Start"; })
                   .is_null());
  app.plugin.reset();
  EXPECT_FALSE(portal.take("closed").is_null());
  testsupport::drainLoop();
  EXPECT_FALSE(succeeded);
}

}  // namespace
