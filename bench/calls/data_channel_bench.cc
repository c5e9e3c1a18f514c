// Data channel throughput on 127.0.0.1 in 20480-byte binary messages: the engine to itself
// (two connections in this process, through the plugin's channel as the application uses
// it), and in the same run two aiortc peers to each other and two chromium peers to each
// other, so that the engine's figure reads as ratios to theirs. Each figure is the
// receiver's, first message to last. The engine carries 2 GiB (LARKBAY_DC_BENCH_MIB) and
// its resident size is sampled along the way: it should stay flat.
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/support/cpu_time.h"
#include "bench/support/process_memory.h"
#include "bench/support/rtc_peer_pair.h"
#include "bench/support/webrtc_engine.h"

namespace {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

// Measures how fast one data channel moves binary messages between two connections of the engine
// in this process, next to reference peers measured in the same iteration. Events from the engine
// arrive in one handler that passes on candidates, counts received bytes and notes when the
// channel opens or its buffer runs low. The sender works in batches and waits in the main loop
// when too much is queued. Rates are taken at the receiver, so queued data does not count as
// delivered.
constexpr int kMessage = 20480;
constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kAhead = 1 * kMiB;     // what the sender lets SCTP hold
// Going from 1 MiB down to 256 KiB drains 768 KiB, about 38 messages, so the sender is not stopped
// and restarted for each one.
constexpr std::int64_t kLow = 256 * 1024;     // where it goes on
constexpr std::int64_t kPeerBytes = 128 * kMiB;

// The variable is in MiB and replaces the default of 2,048. That default is 2,147,483,648 bytes,
// one more than a 32-bit int can hold, which is why the byte counts are 64-bit.
std::int64_t engineBytes() {
  const char* mib = std::getenv("LARKBAY_DC_BENCH_MIB");
  return (mib ? std::atoll(mib) : 2048) * kMiB;
}

double rssMb() { return static_cast<double>(benchsupport::statusKiB("VmRSS")) / 1024.0; }

// Blocks in the main loop between checks, so waiting costs little CPU, and engine events can be
// handled meanwhile. The deadline is looked at between iterations, once something has woken the
// loop.
bool waitFor(const std::function<bool()>& done, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, TRUE);
  }
  return true;
}

// Zero means "not measured": the rate stays 0 if the channel does not open or the data does not
// arrive in full, and a memory sample stays 0 if its mark was not seen during sending.
struct EngineRun {
  double mbPerSecond = 0;
  double rssTenthMb = 0, rssHalfMb = 0, rssEndMb = 0;
  double cpuMsPerMiB = 0;  // both ends and the plugin: this process's CPU
};

EngineRun engineToEngine(std::int64_t bytes) {
  benchsupport::WebRtcEngine e;
  e.call("configure", {{"mediaCaptureSource", "test"},
                       {"audioOutput", "none"},
                       {"iceLocalAddresses", ValueList{"127.0.0.1"}}});
  std::string a, b, receivingChannel;
  bool open = false, low = false;
  std::int64_t got = 0;
  std::chrono::steady_clock::time_point first, last;
  // Set before the peers exist, so their first events are already handled. It refers to the locals
  // above, which therefore have to outlive the event traffic.
  e.onEvent = [&](const Value& ev) {
    const std::string name = ev["event"].asString();
    if (name == "dataChannelMessage") {
      // Time starts when the first message arrives, though its bytes are counted too. Over 2 GiB
      // that is one message in 104,858.
      if (got == 0) first = std::chrono::steady_clock::now();
      got += static_cast<std::int64_t>(ev["data"].asBytes().size());
      last = std::chrono::steady_clock::now();
    } else if (name == "iceCandidate") {
      // A candidate belongs to the other side: one found by a is added to b, and the reverse.
      const std::string to = ev["peerConnectionId"].asString() == a ? b : a;
      e.channel.invokeMethod("addCandidate",
                             Value(ValueMap{{"peerConnectionId", to}, {"candidate", ev["candidate"]}}));
    } else if (name == "dataChannel") {
      // The id serves just as a sign that the second peer has seen the channel; nothing is sent
      // through it.
      receivingChannel = ev["dataChannelId"].asString();
    } else if (name == "dataChannelState" && ev["state"].asString() == "open") {
      open = true;
    } else if (name == "bufferedAmountLow") {
      low = true;
    }
  };
  const auto createPeer = [&] {
    return e.call("createPeerConnection", {{"configuration", ValueMap{}}})["peerConnectionId"]
        .asString();
  };
  a = createPeer();
  b = createPeer();
  // Created before the offer, so that the offer already describes a data channel.
  const std::string sending =
      e.call("createDataChannel", {{"peerConnectionId", a}, {"label", "bench"}, {"options", ValueMap{}}})
          ["dataChannelId"]
              .asString();
  // Creates an offer or answer and sets it as the local description of the same peer. The returned
  // value then goes to the other peer as its remote one, and b can answer only after it has
  // received a's offer.
  const auto describe = [&](const std::string& pc, const char* method) {
    Value d = e.call(method, {{"peerConnectionId", pc}, {"constraints", ValueMap{}}});
    e.call("setLocalDescription", {{"peerConnectionId", pc}, {"description", d}});
    return d;
  };
  Value offer = describe(a, "createOffer");
  e.call("setRemoteDescription", {{"peerConnectionId", b}, {"description", offer}});
  Value answer = describe(b, "createAnswer");
  e.call("setRemoteDescription", {{"peerConnectionId", a}, {"description", answer}});
  EngineRun run;
  if (!waitFor([&] { return open && !receivingChannel.empty(); }, std::chrono::seconds(30))) {
    std::fprintf(stderr, "the engine's data channel did not open\n");
    return run;
  }
  e.call("dataChannelSetBufferedAmountLowThreshold", {{"dataChannelId", sending}, {"threshold", kLow}});

  const engine::Bytes body(kMessage, 0x5a);
  const double cpu0 = benchsupport::processCpuMs();
  std::int64_t sent = 0;
  while (sent < bytes) {
    // A batch, then a look at what SCTP still holds.
    for (int i = 0; i < 8 && sent < bytes; ++i, sent += kMessage) {
      e.call("dataChannelSend", {{"dataChannelId", sending}, {"type", "binary"}, {"data", body}});
    }
    if (e.call("dataChannelGetBufferedAmount", {{"dataChannelId", sending}}).asInt() > kAhead) {
      // Cleared before the wait; otherwise a signal left from an earlier drain would end it at
      // once.
      low = false;
      waitFor([&] { return low; }, std::chrono::seconds(30));
    }
    // Samples once, when the received bytes first pass the mark. Received and not sent bytes are
    // used, so the sample matches data that has gone the whole way.
    if (run.rssTenthMb == 0 && got >= bytes / 10) run.rssTenthMb = rssMb();
    if (run.rssHalfMb == 0 && got >= bytes / 2) run.rssHalfMb = rssMb();
  }
  // The loop above ends when the last message is handed over; this waits for what is still on its
  // way before the final memory and CPU readings.
  waitFor([&] { return got >= bytes; }, std::chrono::seconds(60));
  run.rssEndMb = rssMb();
  run.cpuMsPerMiB = (benchsupport::processCpuMs() - cpu0) / (static_cast<double>(bytes) / kMiB);
  const double seconds = std::chrono::duration<double>(last - first).count();
  run.mbPerSecond = got >= bytes && seconds > 0 ? static_cast<double>(got) / seconds / 1e6 : 0;
  e.call("close", {{"peerConnectionId", a}});
  e.call("close", {{"peerConnectionId", b}});
  return run;
}

void BM_DataChannel20480(benchmark::State& state) {
  for (auto _ : state) {
    // The references carry 128 MiB and the engine 2 GiB by default, so they are compared as rates
    // and not as durations. Running them in the same iteration puts them under similar machine
    // load.
    const auto refs = benchsupport::measureReferencePeers(kPeerBytes, kMessage);
    const EngineRun engine = engineToEngine(engineBytes());
    benchsupport::countAgainstReferences(state, "engine", engine.mbPerSecond, refs);
    state.counters["engine_cpu_ms_per_MiB"] = engine.cpuMsPerMiB;
    state.counters["rss_tenth_mb"] = engine.rssTenthMb;
    state.counters["rss_half_mb"] = engine.rssHalfMb;
    state.counters["rss_end_mb"] = engine.rssEndMb;
    state.counters["load"] = benchsupport::loadAverage();
  }
}

BENCHMARK(BM_DataChannel20480)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // GStreamer goes first and takes its own options out of argv, leaving the rest for the benchmark
  // library.
  gst_init(&argc, &argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
