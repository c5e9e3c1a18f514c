// What the statistics tests over the real engine share: the engine on 127.0.0.1 with the
// test camera and microphone, a connected pair of its connections, and the samples the
// collector publishes as the manual clock moves.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/channels/platform_channel.h"
#include "core/rtc/rtc.h"
#include "features/calls/call_stats_collector.h"
#include "features/calls/install.h"
#include "plugins/webrtc/webrtc_plugin.h"
#include "tests/support/loop.h"

namespace callstest {

using engine::ValueMap;

class EngineOnLoopback {
 public:
  EngineOnLoopback() {
    g_setenv("LARKBAY_MEDIA_CAPTURE_SOURCE", "test", TRUE);
    g_setenv("LARKBAY_AUDIO_OUTPUT", "none", TRUE);
    g_setenv("LARKBAY_ICE_LOCAL_ADDRESSES", "127.0.0.1", TRUE);
    core::setPlatformMessenger(messenger_);
    core::blockOn(core::rtc::configureEngine());
    calls::install();
    sub_ = calls::CallStatsDeriver::instance().listen(
        [this](const calls::CallStatsView& v) { samples.push_back(v); });
  }
  ~EngineOnLoopback() {
    calls::stopCallStats();
    calls::CallStatsCollector::instance().setConnection(nullptr);
    core::setPlatformMessenger(nullptr);
  }

  // One period: the clock moves 2 s, then the engine's real reading arrives as a sample.
  bool period() {
    const std::size_t before = samples.size();
    clock.advance(calls::kCallStatsInterval);
    return testsupport::runLoopUntil([&] { return samples.size() > before; });
  }

  core::ScopedManualClock clock;
  std::vector<calls::CallStatsView> samples;

 private:
  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  plugins::WebRtcPlugin plugin_{messenger_};
  core::Subscription sub_;
};

struct Pair {
  std::shared_ptr<core::rtc::PeerConnection> caller, callee;
  std::vector<core::Subscription> subs;
  std::string state;
};

// Connects two engine connections, the callee answering; `media` adds the caller's tracks,
// none a data channel.
inline void connect(Pair& p, const std::shared_ptr<core::rtc::MediaStream>& media,
                    ValueMap configuration = {}) {
  using namespace core::rtc;
  p.caller = core::blockOn(PeerConnection::create(configuration));
  p.callee = core::blockOn(PeerConnection::create(configuration));
  p.subs.push_back(p.caller->onIceCandidate(
      [&p](const IceCandidate& c) { p.callee->addCandidate(c).detach(); }));
  p.subs.push_back(p.callee->onIceCandidate(
      [&p](const IceCandidate& c) { p.caller->addCandidate(c).detach(); }));
  p.subs.push_back(
      p.callee->onState("connectionState", [&p](const std::string& s) { p.state = s; }));
  if (media) {
    for (auto& track : media->tracks()) core::blockOn(p.caller->addTrack(track, media));
  } else {
    core::blockOn(p.caller->createDataChannel("fileTransfer", ValueMap{{"ordered", true}}));
  }
  SessionDescription offer = core::blockOn(p.caller->createOffer());
  core::blockOn(p.caller->setLocalDescription(offer));
  core::blockOn(p.callee->setRemoteDescription(offer));
  SessionDescription answer = core::blockOn(p.callee->createAnswer());
  core::blockOn(p.callee->setLocalDescription(answer));
  core::blockOn(p.caller->setRemoteDescription(answer));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return p.state == "connected"; }));
}

inline std::shared_ptr<core::rtc::MediaStream> testCameraAndMicrophone() {
  return core::blockOn(core::rtc::getUserMedia(ValueMap{
      {"audio", true}, {"video", ValueMap{{"width", 320}, {"height", 240}, {"frameRate", 30}}}}));
}

}  // namespace callstest
