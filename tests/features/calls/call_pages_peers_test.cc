// Video calls through the pages with other far ends on 127.0.0.1: headless chromium as the
// callee, and an aiortc callee reached only through the coturn relay.
#include <gtest/gtest.h>

#include "tests/features/calls/real_peer_env.h"
#include "tests/plugins/rtc_sanitizer_options.h"

namespace {

using namespace peerstest;

constexpr int kEnoughFrames = 5;
constexpr char kTurnCredential[] = "tokenpin8";

std::string sessionId() { return std::string(kSelf) + "-" + kFriend; }

using CallPagesPeersTest = CallPagesPeerTest;

TEST_F(CallPagesPeersTest, AVideoCallWithChromiumConnectsShowsItsPictureAndHangsUp) {
  testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("chromium_peer.py")});
  relayTo(peer, true);
  pushFarCandidates(peer, sessionId());
  const std::string roomId =
      callThroughPages(peer, {{"audio", true}, {"video", true}}, std::chrono::seconds(60));
  ASSERT_FALSE(roomId.empty()) << "chromium did not answer" << peer.errors();

  // Chromium answers an offer without a=msid naming its streams in a=ssrc lines only.
  ASSERT_TRUE(drawsPeerVideo(kEnoughFrames));
  EXPECT_GT(largeVideo()->frameAspect(), 0);
  // Connected: the connecting toast has gone, and our picture reaches chromium.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return root_->toasts().toastTexts().empty(); }));
  std::cout << "snapshot: " << uitest::writeSnapshot(*root_, "calls/in_call_chromium", 0xff000000)
            << "\n";
  const std::string state = manager_->sessions.at(sessionId())->iceConnectionState;
  EXPECT_TRUE(state == "connected" || state == "completed") << state;
  json theirs =
      reportUntil(peer, [](const json& r) { return r.value("video", 0) >= kEnoughFrames; });
  EXPECT_GE(theirs.value("video", 0), kEnoughFrames) << theirs.dump();

  hangUpPosts(roomId);
}

TEST_F(CallPagesPeersTest, ACallRelayedByTurnReachesTheInCallPageWithVideo) {
  const int port = turnPort(TURN_SERVER_STATE);
  ASSERT_GT(port, 0) << "the turn_server fixture is not running";
  relayOnlyThrough(port, kTurnCredential);

  testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("aiortc_peer.py")});
  relayTo(peer, true);
  const std::string roomId = callThroughPages(peer, {{"audio", true}, {"video", true}});
  ASSERT_FALSE(roomId.empty());
  ASSERT_TRUE(drawsPeerVideo(kEnoughFrames));

  // We offered relayed addresses only, so what flows both ways went through coturn.
  ASSERT_FALSE(signals_->candidates().empty());
  for (const auto& c : signals_->candidates()) {
    EXPECT_NE(c.frame["candidate"]["candidate"].get<std::string>().find(" typ relay"),
              std::string::npos)
        << c.frame.dump();
  }
  json theirs =
      reportUntil(peer, [](const json& r) { return r.value("video", 0) >= kEnoughFrames; });
  EXPECT_GE(theirs.value("video", 0), kEnoughFrames) << theirs.dump();

  hangUpPosts(roomId);
}

}  // namespace
