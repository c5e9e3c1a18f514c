// A LiveKit room of 25 virtual participants of the fake SFU (tests/support/fake_sfu), each
// with a tone and a 640x360 camera, our client subscribed to all with a renderer each: the
// process's CPU per second and per decoded frame while every video is decoded and drawn
// into its texture. The fake SFU encodes in Python: it sends at LARKBAY_LK_BENCH_FPS frames
// a second (default 10), what it can keep up for 25 streams on a shared machine; the
// decoded rate is measured, not assumed. LARKBAY_LK_BENCH_SECONDS (default 10) is the
// measured window, after the room is up and every track has been decoding for a while.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <gst/gst.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/cpu_time.h"
#include "engine/method_channel.h"
#include "engine/texture_registry.h"
#include "plugins/livekit/livekit_plugin.h"
#include "tests/support/fake_sfu_process.h"
#include "tests/support/standin_livekit.h"

namespace {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

constexpr int kParticipants = 25;
constexpr const char* kRoom = "bench-room";

int envNumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

bool waitFor(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

struct Client {
  Client() {
    channel.setMethodCallHandler(
        [this](const engine::MethodCall& c, std::shared_ptr<engine::Responder> r) {
          onEvent(c.arguments);
          r->success();
        });
  }
  std::optional<engine::MethodResult> call(const std::string& method, ValueMap args) {
    std::optional<engine::MethodResult> result;
    channel.invokeMethod(method, Value(std::move(args)),
                         [&](engine::MethodResult r) { result = std::move(r); });
    while (!result) g_main_context_iteration(nullptr, TRUE);
    return result;
  }
  void onEvent(const Value& e) {
    const std::string name = e["event"].asString();
    if (name == "trackSubscribed") {
      const std::string sid = e["trackSid"].asString();
      for (const Value& p : e["participant"]["publications"].asList()) {
        if (p["sid"].asString() == sid) (p["kind"].asString() == "video" ? videos : audios).push_back(sid);
      }
    } else if (name == "trackStats" && e["kind"].asString() == "video") {
      decoded[e["trackSid"].asString()] = {g_get_monotonic_time(),
                                           e["stats"]["framesDecoded"].asInt()};
    }
  }

  std::shared_ptr<engine::Messenger> messenger = engine::Messenger::create();
  plugins::LiveKitPlugin plugin{messenger};
  engine::MethodChannel channel{messenger, plugins::kLiveKitChannel};
  std::vector<std::string> videos;
  std::vector<std::string> audios;
  // Per video track: the latest statistics' time (monotonic µs) and frames decoded.
  std::map<std::string, std::pair<gint64, std::int64_t>> decoded;
};

// Frames per second decoded over all tracks between two statistics snapshots.
double decodedRate(const std::map<std::string, std::pair<gint64, std::int64_t>>& from,
                   const std::map<std::string, std::pair<gint64, std::int64_t>>& to) {
  double rate = 0;
  for (const auto& [sid, end] : to) {
    auto start = from.find(sid);
    if (start == from.end() || end.first <= start->second.first) continue;
    rate += static_cast<double>(end.second - start->second.second) * 1e6 /
            static_cast<double>(end.first - start->second.first);
  }
  return rate;
}

void BM_Decode25Videos(benchmark::State& state) {
  const int fps = envNumber("LARKBAY_LK_BENCH_FPS", 10);
  const int seconds = envNumber("LARKBAY_LK_BENCH_SECONDS", 10);
  std::vector<std::string> more{"--video", "640x360@" + std::to_string(fps)};
  for (int n = 1; n < kParticipants; ++n) {
    more.push_back("--virtual");
    more.push_back(std::to_string(20000 + n) + ":成员" + std::to_string(n));
  }
  testsupport::FakeSfu sfu(LIVEKIT_PROTO_PY_DIR, kRoom, "20000:成员0", more);
  Client client;
  client.call("configure", {{"mediaCaptureSource", "test"},
                            {"audioOutput", "none"},
                            {"iceLocalAddresses", ValueList{"127.0.0.1"}}});
  const std::string token =
      standin::mintLiveKitToken({"10001", "我", kRoom, "", "我", std::chrono::minutes(30)});
  auto joined = client.call(
      "connect", {{"url", sfu.url()},
                  {"token", token},
                  {"options", ValueMap{{"autoSubscribe", true}, {"adaptiveStream", true}}}});
  if (!joined->ok()) {
    state.SkipWithError(("connect: " + joined->error().message).c_str());
    return;
  }
  const std::string room = joined->value()["roomId"].asString();
  if (!waitFor([&] { return client.videos.size() == kParticipants; }, std::chrono::seconds(120))) {
    state.SkipWithError("not every camera was subscribed");
    return;
  }
  // A renderer per camera, drawn at the tile's size.
  std::vector<std::int64_t> textures;
  for (const std::string& sid : client.videos) {
    const std::int64_t texture = client.call("createVideoRenderer", {})->value()["textureId"].asInt();
    client.call("videoRendererSetTrack",
                {{"textureId", texture}, {"roomId", room}, {"trackSid", sid}});
    client.call("videoRendererSetView",
                {{"textureId", texture}, {"width", 640}, {"height", 360}, {"visible", true}});
    textures.push_back(texture);
  }
  // Settled: every texture has a picture and every track has statistics.
  const bool drawn = waitFor(
      [&] {
        for (std::int64_t t : textures) {
          auto pixels = engine::TextureRegistry::instance().lookup(t);
          auto frame = pixels ? pixels->frame() : nullptr;
          if (!frame || frame->width == 0) return false;
        }
        return client.decoded.size() == kParticipants;
      },
      std::chrono::seconds(60));
  if (!drawn) {
    state.SkipWithError("not every camera was drawn");
    return;
  }
  waitFor([] { return false; }, std::chrono::seconds(3));

  for (auto _ : state) {
    const auto statsBefore = client.decoded;
    const double cpu0 = benchsupport::processCpuMs();
    const gint64 wall0 = g_get_monotonic_time();
    waitFor([] { return false; }, std::chrono::seconds(seconds));
    const double cpuMs = benchsupport::processCpuMs() - cpu0;
    const double wallS = static_cast<double>(g_get_monotonic_time() - wall0) / 1e6;
    const double rate = decodedRate(statsBefore, client.decoded);
    state.SetIterationTime(wallS);
    state.counters["cpu_ms_per_s"] = cpuMs / wallS;
    state.counters["decoded_fps_total"] = rate;
    state.counters["decoded_fps_per_track"] = rate / kParticipants;
    state.counters["cpu_ms_per_frame"] = rate > 0 ? cpuMs / wallS / rate : 0;
  }
  state.counters["participants"] = static_cast<double>(client.videos.size());
  state.counters["audio_tracks"] = static_cast<double>(client.audios.size());
  state.counters["sent_fps"] = fps;
  state.counters["load_avg"] = benchsupport::loadAverage();
  for (std::int64_t t : textures) client.call("videoRendererDispose", {{"textureId", t}});
  client.call("disconnect", {{"roomId", room}});
}

BENCHMARK(BM_Decode25Videos)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
