// A one-to-one video call through the pages against a real far end on 127.0.0.1: the real
// engine plugin, the client's realtime link to the stand-in, which relays candidates, and
// an aiortc peer sending a moving test picture and a tone. The test carries only what the
// callee's client and the service would: the offer from the call message, the answer pushed
// as "live_video_user_answer", the far end's candidates pushed back.
#include "tests/features/calls/call_e2e_env.h"

namespace {

using namespace callstest;

TEST_F(CallPagesE2eTest, AVideoCallShowsThePeersPictureAndHangsUp) {
  testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("aiortc_peer.py")});
  connectCandidates(peer);
  calls::install();
  conversations::ConversationItem chat;
  chat.chatId = kFriend;
  chat.chatType = proto::CT_P2P;
  chat::openCallPage(app::appContainer(), *root_, chat, {kFriend}, true);

  ASSERT_TRUE(testsupport::runLoopUntil([&] { return send_->requests().size() == 1; }));
  json offer = json::parse(send_->requests()[0].content().formjson());
  peer.send({{"cmd", "accept"}, {"sdp", offer["sdp"]}, {"audio", true}, {"video", true}});
  json answer = peer.take("description");
  ASSERT_TRUE(answer.is_object());
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !shown<calls::OutgoingCallPage>()->call().msgId().empty(); }));
  const std::string roomId = shown<calls::OutgoingCallPage>()->call().msgId();

  service_->pushBinary(standin::pushes::liveFrame(
      calls::kLiveAnswer, roomId, kFriend, proto::CT_P2P,
      json{{"sdp", answer["sdp"]}, {"type", "answer"}}.dump(), kFriend));

  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shown<calls::InCallPage>() != nullptr; }));
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return largeVideo() && largeVideo()->framesDrawn() >= kEnoughFrames; },
      std::chrono::seconds(40)));
  EXPECT_GT(largeVideo()->frameAspect(), 0);
  // "连接中..." goes once the connection is made and does not come back.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return root_->toasts().toastTexts().empty(); }))
      << (root_->toasts().toastTexts().empty() ? "" : root_->toasts().toastTexts().front());
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(500));
  EXPECT_TRUE(root_->toasts().toastTexts().empty());
  const std::string png = uitest::writeSnapshot(*root_, "calls/in_call_video", 0xff000000);
  std::cout << "snapshot: " << png << "\n";

  auto* hangUp = uitest::findWidget(*root_, [](Gtk::Widget& w) {
    return dynamic_cast<Gtk::Button*>(&w) && w.get_tooltip_text() == "挂断";
  });
  ASSERT_NE(hangUp, nullptr);
  dynamic_cast<Gtk::Button*>(hangUp)->clicked();
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return live_->requestsTo(calls::kLiveHangUpPath).size() == 1; }));
  EXPECT_EQ(live_->requestsTo(calls::kLiveHangUpPath)[0].body["roomId"], roomId);
  EXPECT_EQ(shown<calls::InCallPage>(), nullptr);
}

// The callee's side: the incoming page built from the peer's offer answers through
// v1/live/join, and the answer from the join reaches the peer as its client would.
TEST_F(CallPagesE2eTest, TheIncomingPageAnswersThePeersOfferIntoACall) {
  testsupport::LinePeer peer({"/usr/bin/python3", rtctest::peerScript("aiortc_peer.py")});
  connectCandidates(peer);
  peer.send({{"cmd", "offer"}, {"audio", true}, {"video", true}});
  json offer = peer.take("description");
  ASSERT_TRUE(offer.is_object());
  calls::IncomingCallArgs args{"room-in", proto::CT_P2P, kFriend,
                               json{{"sdp", offer["sdp"]}, {"type", "offer"}}.dump(), "", true};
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
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return largeVideo() && largeVideo()->framesDrawn() >= kEnoughFrames; },
      std::chrono::seconds(40)));
}

}  // namespace
