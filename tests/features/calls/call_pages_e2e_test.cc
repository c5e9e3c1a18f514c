// A one-to-one video call through the pages against a real far end on 127.0.0.1: the real
// engine plugin, the client's realtime link to the stand-in, which relays candidates, and
// an aiortc peer sending a moving test picture and a tone. The test carries only what the
// callee's client and the service would: the offer from the call message, the answer pushed
// as "live_video_user_answer", the far end's candidates pushed back.
#include <gtest/gtest.h>

#include "features/calls/incoming_call_page.h"
#include "tests/features/calls/real_peer_env.h"
#include "tests/plugins/rtc_sanitizer_options.h"

namespace {

using namespace peerstest;

constexpr int kEnoughFrames = 5;

using CallPagesE2eTest = CallPagesPeerTest;

TEST_F(CallPagesE2eTest, AVideoCallShowsThePeersPictureAndHangsUp) {
  testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("aiortc_peer.py")});
  relayTo(peer);
  const std::string roomId = callThroughPages(peer, {{"audio", true}, {"video", true}});
  ASSERT_FALSE(roomId.empty());

  ASSERT_TRUE(drawsPeerVideo(kEnoughFrames));
  EXPECT_GT(largeVideo()->frameAspect(), 0);
  // "连接中..." goes once the connection is made and does not come back.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return root_->toasts().toastTexts().empty(); }))
      << (root_->toasts().toastTexts().empty() ? "" : root_->toasts().toastTexts().front());
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(root_->toasts().toastTexts().empty());
  const std::string png = uitest::writeSnapshot(*root_, "calls/in_call_video", 0xff000000);
  std::cout << "snapshot: " << png << "\n";

  hangUpPosts(roomId);
}

// The callee's side: the incoming page built from the peer's offer answers through
// v1/live/join, and the answer from the join reaches the peer as its client would.
TEST_F(CallPagesE2eTest, TheIncomingPageAnswersThePeersOfferIntoACall) {
  testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("aiortc_peer.py")});
  relayTo(peer);
  peer.send({{"cmd", "offer"}, {"audio", true}, {"video", true}});
  json offer = peer.take("description");
  ASSERT_TRUE(offer.is_object());
  calls::IncomingCallArgs args{"room-in", proto::CT_P2P,
                               kFriend,   json{{"sdp", offer["sdp"]}, {"type", "offer"}}.dump(),
                               "",        true};
  app::navigator()->push(std::make_unique<calls::IncomingCallPage>(args));
  auto* answerButton = uitest::findWidget(*root_, [](Gtk::Widget& w) {
    return dynamic_cast<Gtk::Button*>(&w) && w.get_tooltip_text() == "接听";
  });
  ASSERT_NE(answerButton, nullptr);
  dynamic_cast<Gtk::Button*>(answerButton)->clicked();  // before the preparation may be done

  ASSERT_TRUE(testsupport::runLoopUntil([&] { return signals_->joins().size() == 1; }));
  const json& join = signals_->joins()[0];
  EXPECT_EQ(join["roomId"], "room-in");
  json answer = json::parse(join["rtcDescription"].get<std::string>());
  ASSERT_EQ(answer["type"], "answer");
  peer.send({{"cmd", "answer"}, {"sdp", answer["sdp"]}});

  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shown<calls::InCallPage>() != nullptr; }));
  EXPECT_EQ(shown<calls::IncomingCallPage>(), nullptr);
  ASSERT_TRUE(drawsPeerVideo(kEnoughFrames));
}

}  // namespace
