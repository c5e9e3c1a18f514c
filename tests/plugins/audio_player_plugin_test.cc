#include "plugins/audio_player_plugin.h"
#include "plugins/media_source_headers.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/async/launch.h"
#include "core/channels/audio_player.h"
#include "core/channels/platform_channel.h"
#include "tests/plugins/plugin_test_util.h"

// With GTK and GStreamer in one process GLib's quark table outgrows its first block, which
// GLib drops on purpose (lock-free readers may still use it). That block is made by a
// library constructor, so leaks allocated under _dl_init are not ours; matching that frame
// needs the slow unwinder, as GLib has no frame pointers.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:_dl_init\nleak:g_intern_string\n";
}

namespace {

using engine::Value;
using engine::ValueMap;

// Plays in real time, so a stop can land while the sound runs (the sound is under 0.5 s).
constexpr const char* kRealTimeSink = "fakesink sync=true";
constexpr const char* kFastSink = "fakesink sync=false";

std::string messageSound() {
  const char* root = std::getenv("LARKBAY_SOURCE_DIR");
  return std::string(root ? root : ".") + "/assets/voice/message.mp3";
}

struct Event {
  std::string playerId;
  std::int64_t playback;
  std::string state;
  std::string message;
};

// The application's end of the channel, recording every state event.
class AudioApp {
 public:
  explicit AudioApp(std::shared_ptr<engine::Messenger> messenger)
      : channel(std::move(messenger), plugins::kAudioPlayerChannel) {
    channel.setMethodCallHandler([this](const engine::MethodCall& call,
                                        std::shared_ptr<engine::Responder> r) {
      ASSERT_EQ(call.method, "onState");
      events.push_back({call.arguments["playerId"].asString(), call.arguments["playback"].asInt(),
                        call.arguments["state"].asString(), call.arguments["message"].asString()});
      r->success();
    });
  }

  engine::MethodResult play(const std::string& id, const std::string& source,
                            std::int64_t playback) {
    return plugintest::call(channel, "play",
                            ValueMap{{"playerId", id}, {"source", source}, {"playback", playback}});
  }
  std::string state(const std::string& id) {
    return plugintest::value(channel, "state", ValueMap{{"playerId", id}}).asString();
  }
  void create(const std::string& id) {
    plugintest::value(channel, "create", ValueMap{{"playerId", id}});
  }

  // Waits for the event of (id, playback) in `state`.
  const Event* waitFor(const std::string& id, std::int64_t playback, const std::string& state) {
    const Event* found = nullptr;
    testsupport::runLoopUntil([&] {
      for (const Event& e : events) {
        if (e.playerId == id && e.playback == playback && e.state == state) found = &e;
      }
      return found != nullptr;
    });
    return found;
  }
  std::vector<std::string> statesOf(const std::string& id, std::int64_t playback) const {
    std::vector<std::string> out;
    for (const Event& e : events) {
      if (e.playerId == id && e.playback == playback) out.push_back(e.state);
    }
    return out;
  }

  engine::MethodChannel channel;
  std::vector<Event> events;
};

// First in the file: the process has not started GStreamer yet.
TEST(AudioPlayerPlugin, GStreamerStartsAtTheFirstCallNotWithThePlugin) {
  if (gst_is_initialized()) GTEST_SKIP() << "an earlier test of this process started it";
  auto messenger = engine::Messenger::create();
  plugins::AudioPlayerPlugin plugin(messenger, kFastSink);
  AudioApp app(messenger);
  testsupport::drainLoop();
  EXPECT_FALSE(gst_is_initialized());
  // Calls made while it starts are answered in the order made.
  std::vector<std::string> answered;
  for (const char* method : {"create", "state", "play"}) {
    engine::Value args = ValueMap{{"playerId", "a"}};
    if (std::string(method) == "play") {
      args = ValueMap{{"playerId", "a"}, {"source", messageSound()}, {"playback", 1}};
    }
    app.channel.invokeMethod(method, std::move(args),
                             [&answered, method](const engine::MethodResult& r) {
                               answered.push_back(std::string(method) + (r.ok() ? "" : " failed"));
                             });
  }
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return answered.size() == 3; }));
  EXPECT_TRUE(gst_is_initialized());
  EXPECT_EQ(answered, (std::vector<std::string>{"create", "state", "play"}));
  EXPECT_NE(app.waitFor("a", 1, "completed"), nullptr);
}

TEST(AudioPlayerPlugin, PlaysTheMessageSoundToTheEndAndReportsIt) {
  auto messenger = engine::Messenger::create();
  plugins::AudioPlayerPlugin plugin(messenger, kRealTimeSink);
  AudioApp app(messenger);
  app.create("a");
  EXPECT_EQ(app.state("a"), "idle");

  ASSERT_TRUE(app.play("a", messageSound(), 7).ok());
  EXPECT_EQ(app.state("a"), "playing");
  ASSERT_NE(app.waitFor("a", 7, "completed"), nullptr);
  EXPECT_EQ(app.statesOf("a", 7), (std::vector<std::string>{"playing", "completed"}));
  EXPECT_EQ(app.state("a"), "completed");

  // The same player plays again, as a file:// URI this time.
  gchar* uri = g_filename_to_uri(messageSound().c_str(), nullptr, nullptr);
  ASSERT_TRUE(app.play("a", uri, 8).ok());
  g_free(uri);
  EXPECT_NE(app.waitFor("a", 8, "completed"), nullptr);
}

TEST(AudioPlayerPlugin, StopWhilePlayingReportsStopped) {
  auto messenger = engine::Messenger::create();
  plugins::AudioPlayerPlugin plugin(messenger, kRealTimeSink);
  AudioApp app(messenger);
  app.create("a");
  ASSERT_TRUE(app.play("a", messageSound(), 1).ok());
  ASSERT_NE(app.waitFor("a", 1, "playing"), nullptr);

  plugintest::value(app.channel, "stop", ValueMap{{"playerId", "a"}});
  ASSERT_NE(app.waitFor("a", 1, "stopped"), nullptr);
  EXPECT_EQ(app.state("a"), "stopped");
  // A second stop, with nothing playing, reports nothing more.
  plugintest::value(app.channel, "stop", ValueMap{{"playerId", "a"}});
  EXPECT_EQ(app.statesOf("a", 1), (std::vector<std::string>{"playing", "stopped"}));
}

TEST(AudioPlayerPlugin, AReplacedPlaybackReportsNothingOfItsOwn) {
  auto messenger = engine::Messenger::create();
  plugins::AudioPlayerPlugin plugin(messenger, kFastSink);
  AudioApp app(messenger);
  app.create("a");
  ASSERT_TRUE(app.play("a", messageSound(), 1).ok());
  ASSERT_TRUE(app.play("a", messageSound(), 2).ok());
  ASSERT_NE(app.waitFor("a", 2, "completed"), nullptr);
  EXPECT_EQ(app.statesOf("a", 1), std::vector<std::string>{});
}

TEST(AudioPlayerPlugin, AMissingFileIsAnErrorAndThePlayerStaysUsable) {
  auto messenger = engine::Messenger::create();
  plugins::AudioPlayerPlugin plugin(messenger, kFastSink);
  AudioApp app(messenger);
  app.create("a");
  testsupport::TempDir dir;
  const std::string missing = dir.file("none.mp3");

  engine::MethodResult r = app.play("a", missing, 1);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, "play_failed");
  EXPECT_FALSE(r.error().message.empty());
  EXPECT_EQ(app.state("a"), "error");

  // A file that is no sound fails only once the pipeline reads it: the event says so.
  const std::string noise = dir.file("noise.mp3");
  ASSERT_TRUE(g_file_set_contents(noise.c_str(), "not a sound at all", -1, nullptr));
  ASSERT_TRUE(app.play("a", noise, 2).ok());
  const Event* failed = app.waitFor("a", 2, "error");
  ASSERT_NE(failed, nullptr);
  EXPECT_FALSE(failed->message.empty());
  EXPECT_EQ(app.state("a"), "error");

  ASSERT_TRUE(app.play("a", messageSound(), 3).ok());
  EXPECT_NE(app.waitFor("a", 3, "completed"), nullptr);
}

// A sound device that cannot be opened (here a sink writing into a missing folder) must
// give an error, not a crash or a hang.
TEST(AudioPlayerPlugin, AnOutputThatCannotOpenIsAnError) {
  auto messenger = engine::Messenger::create();
  plugins::AudioPlayerPlugin plugin(messenger, "filesink location=/nonexistent-dir/out.raw");
  AudioApp app(messenger);
  app.create("a");
  EXPECT_EQ(app.play("a", messageSound(), 1).error().code, "play_failed");
  EXPECT_EQ(app.state("a"), "error");
}

TEST(AudioPlayerPlugin, RefusesBadCallsAndKeepsPlayersApart) {
  auto messenger = engine::Messenger::create();
  plugins::AudioPlayerPlugin plugin(messenger, kFastSink);
  AudioApp app(messenger);
  app.create("a");
  app.create("a");  // creating again is harmless
  app.create("b");

  for (const char* source : {"", "relative/message.mp3", "fd://0", "appsrc://", "ftp://x/y.mp3"}) {
    engine::MethodResult r = app.play("a", source, 1);
    EXPECT_FALSE(r.ok()) << source;
    EXPECT_EQ(r.error().code, "bad_source") << source;
  }
  EXPECT_EQ(app.state("a"), "idle");
  EXPECT_EQ(app.play("nobody", messageSound(), 1).error().code, "unknown_player");
  EXPECT_EQ(
      plugintest::call(app.channel, "play", ValueMap{{"source", messageSound()}}).error().code,
      "bad_args");
  EXPECT_EQ(plugintest::call(app.channel, "rewind", ValueMap{{"playerId", "a"}}).error().code,
            engine::kErrorNotImplemented);
  // Nothing loaded: nothing to start or seek in.
  EXPECT_EQ(plugintest::call(app.channel, "start", ValueMap{{"playerId", "a"}}).error().code,
            "not_ready");
  EXPECT_EQ(plugintest::call(app.channel, "seek", ValueMap{{"playerId", "a"}, {"position", 10}})
                .error()
                .code,
            "not_ready");

  ASSERT_TRUE(app.play("b", messageSound(), 3).ok());
  ASSERT_NE(app.waitFor("b", 3, "completed"), nullptr);
  EXPECT_EQ(app.state("a"), "idle");
  for (const Event& e : app.events) EXPECT_EQ(e.playerId, "b");

  plugintest::value(app.channel, "release", ValueMap{{"playerId", "b"}});
  EXPECT_EQ(plugintest::call(app.channel, "state", ValueMap{{"playerId", "b"}}).error().code,
            "unknown_player");
}

// Releasing, or dropping the plugin, while a sound plays ends it quietly.
TEST(AudioPlayerPlugin, ReleaseWhilePlayingEndsQuietly) {
  auto messenger = engine::Messenger::create();
  AudioApp app(messenger);
  {
    plugins::AudioPlayerPlugin plugin(messenger, kRealTimeSink);
    app.create("a");
    app.create("b");
    ASSERT_TRUE(app.play("a", messageSound(), 1).ok());
    ASSERT_TRUE(app.play("b", messageSound(), 1).ok());
    ASSERT_NE(app.waitFor("a", 1, "playing"), nullptr);
    plugintest::value(app.channel, "release", ValueMap{{"playerId", "a"}});
  }
  testsupport::drainLoop();
  for (const Event& e : app.events) EXPECT_EQ(e.state, "playing") << e.playerId;
}

// The application's client and this plugin agree on the channel.
TEST(AudioPlayerPlugin, TheClientIsBusyWhileTheRealPlayerPlays) {
  auto messenger = engine::Messenger::create();
  plugins::AudioPlayerPlugin plugin(messenger, kRealTimeSink);
  core::setPlatformMessenger(messenger);
  {
    core::AudioPlayer player;
    core::blockOn(player.play(messageSound()));
    EXPECT_FALSE(player.isIdle());
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return player.isIdle(); }));

    core::blockOn(player.play(messageSound()));
    player.stop();
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return player.isIdle(); }));
    EXPECT_THROW(core::blockOn(player.play("/nonexistent/none.mp3")), core::PlatformError);
    EXPECT_TRUE(player.isIdle());
  }
  testsupport::drainLoop();
  core::setPlatformMessenger(nullptr);
}

}  // namespace

namespace {

// Only plain header names and values without control characters reach the network source:
// a line break would start a header of the caller's choosing.
TEST(MediaSourceHeaders, KeepsPlainTextHeadersOnly) {
  engine::ValueMap given{{"Referer", std::string("https://www.larkbay.test")},
                         {"X-Split", std::string("a\r\nHost: evil")},
                         {"Bad Name", std::string("v")},
                         {"Count", std::int64_t{3}},
                         {"", std::string("empty name")}};
  const plugins::MediaHeaders kept = plugins::mediaHeadersFrom(engine::Value(given));
  EXPECT_EQ(kept, (plugins::MediaHeaders{{"Referer", "https://www.larkbay.test"}}));
  EXPECT_TRUE(plugins::mediaHeadersFrom(engine::Value(std::string("Referer"))).empty());
}

}  // namespace
