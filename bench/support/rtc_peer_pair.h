// Two reference WebRTC peers of one kind (tests/support/rtc_peers: "aiortc_peer.py" or
// "chromium_peer.py"), connected through us on 127.0.0.1: one streams `bytes` in binary
// messages of `message` bytes to the other. The receiver's MB/s (10^6), first message to
// last; 0 on error.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/line_peer.h"

namespace benchsupport {

inline std::string rtcPeerScript(const std::string& name) {
  const char* root = std::getenv("LARKBAY_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/support/rtc_peers/" + name;
}

inline double rtcPeerPairMBps(const std::string& script, std::int64_t bytes, int message) {
  using nlohmann::json;
  testsupport::LinePeer a({"/usr/bin/python3", rtcPeerScript(script)});
  testsupport::LinePeer b({"/usr/bin/python3", rtcPeerScript(script)});
  // Trickled candidates go straight to the other side.
  const auto relay = [](testsupport::LinePeer& to) {
    return [&to](const json& e) {
      if (e.value("event", "") != "candidate") return false;
      json c = e;
      c["cmd"] = "candidate";
      to.send(c);
      return true;
    };
  };
  a.setListener(relay(b));
  b.setListener(relay(a));
  a.send({{"cmd", "offer"}, {"channel", "bench"}});
  const json offer = a.take("description", {}, std::chrono::seconds(60));
  b.send({{"cmd", "accept"}, {"sdp", offer.value("sdp", "")}});
  const json answer = b.take("description");
  a.send({{"cmd", "answer"}, {"sdp", answer.value("sdp", "")}});
  a.take("open", {}, std::chrono::seconds(30));
  b.take("open", {}, std::chrono::seconds(30));
  b.send({{"cmd", "count"}, {"bytes", bytes}});
  a.send({{"cmd", "stream"}, {"size", message}, {"bytes", bytes}});
  const json counted = b.take("counted", {}, std::chrono::seconds(300));
  const double seconds = counted.value("seconds", 0.0);
  return seconds > 0 ? counted.value("bytes", 0.0) / seconds / 1e6 : 0.0;
}

// Both reference pairs over `bytes`, one after the other.
struct ReferencePeers {
  double aiortcMBps = 0;
  double chromiumMBps = 0;
};
inline ReferencePeers measureReferencePeers(std::int64_t bytes, int message) {
  return {rtcPeerPairMBps("aiortc_peer.py", bytes, message),
          rtcPeerPairMBps("chromium_peer.py", bytes, message)};
}

// `<ours>_MBps` beside the references and as ratios to them.
inline void countAgainstReferences(benchmark::State& state, const std::string& ours, double mbps,
                                   const ReferencePeers& refs) {
  state.counters[ours + "_MBps"] = mbps;
  state.counters["aiortc_MBps"] = refs.aiortcMBps;
  state.counters["chromium_MBps"] = refs.chromiumMBps;
  state.counters[ours + "_over_aiortc"] = refs.aiortcMBps > 0 ? mbps / refs.aiortcMBps : 0;
  state.counters[ours + "_over_chromium"] = refs.chromiumMBps > 0 ? mbps / refs.chromiumMBps : 0;
}

}  // namespace benchsupport
