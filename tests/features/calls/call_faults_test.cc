// One-to-one calls that break, against real far ends on 127.0.0.1: a peer killed mid-call,
// a peer whose candidates never reach us, a TURN server that refuses our account. Each ends
// with nothing of the call left open in the engine and a second call that works. The killed
// peer is mostly waiting for libnice to give the connection up, so these have a binary of
// their own.
#include <gtest/gtest.h>

#include <filesystem>

#include "plugins/rtc/media.h"
#include "tests/features/calls/real_peer_env.h"
#include "tests/plugins/rtc_sanitizer_options.h"

namespace {

using namespace peerstest;
using namespace std::chrono_literals;

constexpr int kEnoughFrames = 5;
// libnice's consent checks run out, then the three restarts' grace: about a minute.
constexpr auto kFailedWithin = 150s;
// Long enough for loopback ICE to have connected many times over.
constexpr auto kNoConnectionFor = 5s;

// The answer less the candidates it carries.
std::string withoutCandidates(const std::string& sdp) {
  std::string out;
  std::size_t at = 0;
  while (at < sdp.size()) {
    const std::size_t end = std::min(sdp.find('\n', at), sdp.size() - 1) + 1;
    const std::string line = sdp.substr(at, end - at);
    if (line.rfind("a=candidate:", 0) != 0 && line.rfind("a=end-of-candidates", 0) != 0)
      out += line;
    at = end;
  }
  return out;
}

// Descriptors of files and devices (a camera, a sound card); sockets, pipes and event fds
// come and go with the HTTP pool and the loops' workers.
std::size_t openFiles() {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(e.path(), error).string();
    if (!error && target.rfind("/", 0) == 0) ++n;
  }
  return n;
}

class CallFaultsTest : public CallPagesPeerTest {
 protected:
  void SetUp() override {
    CallPagesPeerTest::SetUp();
    pipelinesBefore_ = plugins::rtc::livePipelines();
  }

  // The call ends as a failure: v1/live/failed for the room, its toast, the page gone, the
  // session and the local stream closed and every pipeline of the call freed.
  void endsAsFailed(const std::string& roomId) {
    const auto since = std::chrono::steady_clock::now();
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return !live_->requestsTo(calls::kLiveFailedPath).empty(); }, kFailedWithin))
        << "ICE state: " << iceState();
    std::cout << "failed after "
              << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                  since)
                     .count()
              << " s\n";
    EXPECT_EQ(live_->requestsTo(calls::kLiveFailedPath).back().body["roomId"], roomId);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return shown<calls::InCallPage>() == nullptr; }));
    EXPECT_TRUE(root_->toasts().toastTexts() ==
                std::vector<std::string>{calls::kConnectFailedToast});
    leavesNothingOpen();
  }
  void leavesNothingOpen() {
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return manager_->sessions.empty(); }));
    EXPECT_EQ(manager_->localStream, nullptr);
    EXPECT_FALSE(manager_->hasConnectedCall());
    EXPECT_TRUE(testsupport::runLoopUntil(
        [&] { return plugins::rtc::livePipelines() == pipelinesBefore_; }, 10s))
        << plugins::rtc::livePipelines() << " pipelines, " << pipelinesBefore_ << " before";
  }
  // A call that never connects: the page stays with no toast, as nothing ends it but the
  // user; 挂断 leaves nothing open.
  void staysUntilHungUp(const std::string& roomId) {
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return shown<calls::InCallPage>() != nullptr; }));
    testsupport::runLoopUntil([] { return false; }, kNoConnectionFor);
    EXPECT_FALSE(manager_->hasConnectedCall()) << iceState();
    EXPECT_TRUE(root_->toasts().toastTexts().empty());
    EXPECT_TRUE(live_->requestsTo(calls::kLiveFailedPath).empty());
    hangUpPosts(roomId);
    leavesNothingOpen();
  }
  std::string iceState() {
    return manager_->sessions.empty() ? "no session"
                                      : manager_->sessions.begin()->second->iceConnectionState;
  }

  // A second call to a fresh peer connects, draws its picture and hangs up; as many files
  // and devices are open as after the broken one.
  void aSecondCallWorks() {
    testsupport::drainLoop();
    const std::size_t filesBefore = openFiles();
    {
      testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("aiortc_peer.py")});
      relayTo(peer, true);
      const std::string roomId = callThroughPages(peer, {{"audio", true}, {"video", true}});
      ASSERT_FALSE(roomId.empty());
      ASSERT_TRUE(drawsPeerVideo(kEnoughFrames));
      EXPECT_TRUE(testsupport::runLoopUntil([&] { return root_->toasts().toastTexts().empty(); }));
      hangUpPosts(roomId);
      leavesNothingOpen();
    }
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return openFiles() <= filesBefore; }, 10s))
        << openFiles() << " files open, " << filesBefore << " before";
  }

  int pipelinesBefore_ = 0;
};

TEST_F(CallFaultsTest, APeerKilledMidCallEndsTheCallAsFailed) {
  {
    testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("aiortc_peer.py")});
    relayTo(peer, true);
    const std::string roomId = callThroughPages(peer, {{"audio", true}, {"video", true}});
    ASSERT_FALSE(roomId.empty());
    ASSERT_TRUE(drawsPeerVideo(kEnoughFrames));
    peer.kill();
    endsAsFailed(roomId);
  }
  aSecondCallWorks();
}

// Our candidates and the peer's are lost on the way (its answer carries none, ours are not
// relayed): ICE never starts checking.
TEST_F(CallFaultsTest, ACallWhoseCandidatesNeverArriveStaysUntilHungUp) {
  {
    testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("aiortc_peer.py")});
    const std::string roomId =
        callThroughPages(peer, {{"audio", true}, {"video", true}}, 20s, withoutCandidates);
    ASSERT_FALSE(roomId.empty());
    staysUntilHungUp(roomId);
  }
  aSecondCallWorks();
}

// Relay-only with a credential the server refuses: we have no address to offer at all.
TEST_F(CallFaultsTest, ACallThroughATurnServerThatRefusesStaysUntilHungUp) {
  const int port = turnPort(TURN_SERVER_STATE);
  ASSERT_GT(port, 0) << "the turn_server fixture is not running";
  const core::Settings saved = core::settings();
  relayOnlyThrough(port, "wrongpin9");
  {
    testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("aiortc_peer.py")});
    relayTo(peer, true);
    const std::string roomId = callThroughPages(peer, {{"audio", true}, {"video", true}});
    ASSERT_FALSE(roomId.empty());
    staysUntilHungUp(roomId);
    EXPECT_TRUE(signals_->candidates().empty()) << signals_->candidates().front().frame.dump();
  }
  core::setSettings(saved);
  manager_->mediaIceConfig = calls::mediaIceConfig(saved);
  aSecondCallWorks();
}

}  // namespace
