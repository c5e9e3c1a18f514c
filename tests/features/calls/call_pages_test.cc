// The one-to-one call pages with real widgets: ringing, the pushed endings, answering on
// both sides, the camera choice carried into the call, the in-call controls, minimising into
// the floating window, and the call logic outliving its pages.
#include <gtest/gtest.h>

#include "app/root/navigator.h"
#include "app/root/overlay_entries.h"
#include "app/toast/toast.h"
#include "features/calls/call_api.h"
#include "features/calls/floating_call_window.h"
#include "features/calls/incoming_call_page.h"
#include "features/calls/install.h"
#include "features/calls/outgoing_call_page.h"
#include "features/calls/screen_awake.h"
#include "features/chat/call_slots.h"
#include "tests/features/calls/call_pages_env.h"
#include "tests/ui/support/freed_watch.h"
#include "ui/images/video_view.h"

namespace callstest {
namespace {

using namespace std::chrono_literals;
using calls::FloatingCallWindow;
using calls::InCallPage;
using calls::IncomingCallPage;
using calls::OutgoingCallPage;

// Raw strings leave the backslash pairs as JSON escapes, so the line break in the sdp appears when
// the text is parsed, not in the C++ literal.
constexpr char kOffer[] = R"({"sdp":"v=0\r\n","type":"offer"})";
constexpr char kAnswer[] = R"({"sdp":"v=0\r\n","type":"answer"})";

// Drives the caller's side. A test runs call(), then ring(), and then pushes an ending or presses
// a button. call() leaves the clock alone, so a test can act before the call message goes out.
class OutgoingTest : public CallPagesTest {
 protected:
  // Opens the page through the composer's slot, as the call button does.
  void call(bool video) {
    // A test may run call() several times, as the loop over the pushed endings does, so install()
    // has to bear being repeated.
    calls::install();
    conversations::ConversationItem chat;
    chat.chatId = kFriend;
    chat.chatType = proto::CT_P2P;
    chat::openCallPage(app::appContainer(), *root_, chat, {kFriend}, video);
    testsupport::drainLoop();
    // A fatal assertion in a void helper returns from the helper alone. The test body carries on,
    // so later lines that dereference the page rely on this having held.
    ASSERT_NE(shown<OutgoingCallPage>(), nullptr);
  }
  // Past the 200 ms start until the call message is sent and the ringtone plays.
  void ring() {
    advance(200ms);
    // Waits for a play count of exactly one, so ring() suits the first call of a test. The test
    // that places three calls waits for the sent message instead.
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return audio_->count(core::audio::kPlay) == 1; }));
    // Copied while the page is still there, because the tests compare it with the roomId of the
    // cancel or hang-up request after the page has closed.
    msgId_ = shown<OutgoingCallPage>()->call().msgId();
  }
  std::size_t cancels() { return live_->requestsTo(calls::kLiveCancelPath).size(); }
  std::string msgId_;
};

TEST_F(OutgoingTest, RingsWithItsStatusTextsAndGivesUpAt50Seconds) {
  call(true);
  ring();
  ASSERT_EQ(send_->requests().size(), 1u);
  const proto::MsgSendRequest& sent = send_->requests()[0];
  EXPECT_EQ(sent.contenttype(), proto::CONTENT_TYPE_LIVE_VIDEO);
  EXPECT_EQ(sent.content().text(), "视频通话");
  // The offer travels as JSON text inside the message's form field, so it has to be parsed before
  // its type can be checked.
  EXPECT_EQ(nlohmann::json::parse(sent.content().formjson())["type"], "offer");
  ASSERT_EQ(sent.content().liveinviteuserids_size(), 1);
  EXPECT_EQ(sent.content().liveinviteuserids(0), kFriend);
  // The message id doubles as the room id: the cancel request at the end of this test carries the
  // same value as roomId.
  EXPECT_EQ(msgId_, sent.msgid());
  EXPECT_NE(audio_->argsOf(core::audio::kPlay)[0][core::audio::kSourceKey].asString().find("voice/video_call.mp3"),
            std::string::npos);

  auto& call = shown<OutgoingCallPage>()->call();
  // ring() already used 200 ms, so this lands on 1 s. The later steps reach 2 s for the waiting
  // text, 39 s still waiting, 40 s busy, 49 s retry later and 50 s for giving up.
  advance(800ms);  // tick 1
  EXPECT_EQ(call.statusText(), "");
  advance(1s);
  EXPECT_EQ(call.statusText(), calls::kWaitingText);
  EXPECT_NE(uitest::findLabel(*root_, calls::kWaitingText), nullptr);
  advance(37s);
  EXPECT_EQ(call.statusText(), calls::kWaitingText);
  advance(1s);
  EXPECT_EQ(call.statusText(), calls::kBusyText);
  advance(9s);
  EXPECT_EQ(call.statusText(), calls::kRetryLaterText);
  // At 49 s nothing has been cancelled yet, which pins the cancel to the very last tick.
  EXPECT_EQ(cancels(), 0u);
  advance(1s);  // 50 s
  EXPECT_EQ(shown<OutgoingCallPage>(), nullptr);
  // The page closes at once, but the cancel request arrives through the loop, so it is waited for
  // and not checked directly.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return cancels() == 1; }));
  EXPECT_EQ(live_->requestsTo(calls::kLiveCancelPath)[0].body["roomId"], msgId_);
  EXPECT_GE(audio_->count(core::audio::kStop), 1u);
  EXPECT_TRUE(peers_->sessions.empty());
}

TEST_F(OutgoingTest, CancelBeforeTheMessageIsSentSendsNothing) {
  call(false);
  // The clock has not moved since the page opened, so the 200 ms start is still pending when the
  // cancel button is pressed.
  press("取消");
  EXPECT_EQ(shown<OutgoingCallPage>(), nullptr);
  // Goes well past the 200 ms start: if closing the page left that timer running, the message
  // would be sent here and the checks below would fail.
  advance(2s);
  testsupport::drainLoop();
  EXPECT_TRUE(send_->requests().empty());
  EXPECT_EQ(cancels(), 0u);
  EXPECT_EQ(engine_->count("createPeerConnection"), 0u);
}

TEST_F(OutgoingTest, PushedEndingsCloseThePageAndStopRinging) {
  struct Case {
    const char* typ;
    const char* toast;  // "" none
  };
  for (const Case& c : {Case{calls::kLiveRefuse, ""}, Case{calls::kLiveBusy, "对方忙线中"},
                        Case{calls::kLiveHangUp, "已挂断"}}) {
    SCOPED_TRACE(c.typ);
    // A toast left from the case before would make hasToast() pass wrongly, or break the check
    // that a refusal shows none.
    app::closeAllToasts();
    // The recorded counts run on through the three cases, so each case compares with its own
    // starting values.
    const std::size_t stops = audio_->count(core::audio::kStop);
    const std::size_t sends = send_->requests().size();
    call(false);
    advance(200ms);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return send_->requests().size() == sends + 1; }));
    // The message reaching the service and the call learning its id are two separate steps, so
    // both are awaited before the ending is pushed.
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return !shown<OutgoingCallPage>()->call().msgId().empty(); }));
    auto& call = shown<OutgoingCallPage>()->call();
    EXPECT_TRUE(call.ringing());
    live(c.typ, "", "another-room");  // whatever its room
    EXPECT_EQ(shown<OutgoingCallPage>(), nullptr);
    EXPECT_GT(audio_->count(core::audio::kStop), stops);
    // Tests the first character: for "" it is the terminating zero, which selects the branch that
    // expects no toast.
    if (*c.toast) {
      EXPECT_TRUE(hasToast(c.toast));
    } else {
      EXPECT_TRUE(toasts().empty());
    }
    EXPECT_TRUE(peers_->sessions.empty());
  }
  // Longer than the 50 s after which an unanswered call gives up, so a surviving timer of any of
  // the three calls would have posted its cancel by now.
  advance(60s);
  testsupport::drainLoop();
  EXPECT_EQ(cancels(), 0u);  // no timer left behind
}

TEST_F(OutgoingTest, AnswerOpensTheCallWithTheCameraChoiceMadeWhileRinging) {
  call(true);
  ring();
  // The button is labelled with what a press will do, so after switching the camera off the same
  // control is found under the opposite label.
  press("关闭摄像头");
  EXPECT_FALSE(calls::cameraOn().get());
  ASSERT_NE(button("打开摄像头"), nullptr);
  // trackEnables() lists the switches made so far in order, not the current state. That is why the
  // later check expects false followed by true.
  EXPECT_EQ(trackEnables(), std::vector<bool>{false});

  live(calls::kLiveAnswer, kAnswer);
  EXPECT_EQ(shown<OutgoingCallPage>(), nullptr);
  ASSERT_NE(shown<InCallPage>(), nullptr);
  auto remote = engine_->argsOf("setRemoteDescription");
  ASSERT_EQ(remote.size(), 1u);
  EXPECT_EQ(remote[0]["description"]["type"].asString(), "answer");
  // The offer to turn the camera on shows that the in-call page took over the choice made while
  // ringing and did not start with the camera on.
  EXPECT_NE(button("打开摄像头"), nullptr);
  EXPECT_EQ(button("关闭摄像头"), nullptr);
  EXPECT_NE(button("屏幕分享"), nullptr);
  EXPECT_NE(uitest::findLabel(*root_, calls::kPrivacyTip), nullptr);
  EXPECT_TRUE(calls::screenKeptAwake());

  // Turning it on again turns the track on.
  press("打开摄像头");
  EXPECT_TRUE(calls::cameraOn().get());
  EXPECT_EQ(trackEnables(), (std::vector<bool>{false, true}));

  // "连接中..." until connected.
  emitState("pc1", "iceConnectionState", "checking");
  EXPECT_TRUE(hasToast(calls::kConnectingToast));
  // The toast must not expire by itself: it stays until a state change reports the connection,
  // however long that takes.
  advance(200s);
  EXPECT_TRUE(hasToast(calls::kConnectingToast));
  emitState("pc1", "connectionState", "connecting");
  EXPECT_EQ(toasts(), std::vector<std::string>{calls::kConnectingToast});  // once
  emitState("pc1", "iceConnectionState", "connected");
  EXPECT_TRUE(toasts().empty());
  // The engine's late "connecting" of a connection already made shows nothing.
  emitState("pc1", "connectionState", "connecting");
  EXPECT_TRUE(toasts().empty());

  // A hang-up of another room ends this call too.
  live(calls::kLiveHangUp, "", "another-room");
  EXPECT_EQ(shown<InCallPage>(), nullptr);
  EXPECT_TRUE(hasToast(calls::kHungUpToast));
  EXPECT_FALSE(calls::screenKeptAwake());
  testsupport::drainLoop();
  EXPECT_TRUE(peers_->sessions.empty());
}

// The callee writes the answer: an sdp of another kind used to throw out of the push handler.
TEST_F(OutgoingTest, AnAnswerWithFieldsOfAnotherKindOpensTheCallWithoutADescription) {
  call(false);
  ring();
  // Valid JSON with a number and an array where strings belong. The call still opens, but no
  // remote description reaches the engine.
  live(calls::kLiveAnswer, R"({"sdp":5,"type":["answer"]})");
  EXPECT_EQ(shown<OutgoingCallPage>(), nullptr);
  EXPECT_NE(shown<InCallPage>(), nullptr);
  EXPECT_TRUE(engine_->argsOf("setRemoteDescription").empty());
  press("挂断");
  EXPECT_EQ(shown<InCallPage>(), nullptr);
}

TEST_F(OutgoingTest, VoiceCallShowsNoCameraOrShareButtonAndHangsUp) {
  call(false);
  EXPECT_EQ(button("关闭摄像头"), nullptr);
  ring();
  EXPECT_EQ(send_->requests()[0].contenttype(), proto::CONTENT_TYPE_LIVE_AUDIO);
  live(calls::kLiveAnswer, kAnswer);
  ASSERT_NE(shown<InCallPage>(), nullptr);
  EXPECT_EQ(button("屏幕分享"), nullptr);
  EXPECT_EQ(button("关闭摄像头"), nullptr);
  EXPECT_EQ(button("打开摄像头"), nullptr);
  // Looks for the widget type as well as the buttons, so a voice call that built a hidden or empty
  // picture would also be caught.
  EXPECT_EQ(uitest::findWidget(*root_, [](Gtk::Widget& w) {
              return dynamic_cast<ui::VideoView*>(&w) != nullptr;
            }),
            nullptr);
  press("关闭麦克风");
  EXPECT_NE(button("打开麦克风"), nullptr);

  // Result 0 makes the service decline the hang-up. The page must close regardless, and the
  // service's own message is then shown as a toast.
  live_->answer(calls::kLiveHangUpPath, 0, "房间不存在");
  press("挂断");
  EXPECT_EQ(shown<InCallPage>(), nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return live_->requestsTo(calls::kLiveHangUpPath).size() == 1; }));
  EXPECT_EQ(live_->requestsTo(calls::kLiveHangUpPath)[0].body["roomId"], msgId_);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return hasToast("房间不存在"); }));
}

// --- the in-call page on its own ----------------------------------------------------------

class InCallTest : public CallPagesTest {
 protected:
  // Opens the in-call page without a ringing page before it. It takes the first session in the
  // map, so no other session may be open when it is called. The returned args share the renderers
  // with the page, which lets a test compare texture ids later.
  calls::InCallArgs openCall(bool video) {
    run(peers_->invitePeer(kFriend, video ? "video" : "audio"));
    testsupport::drainLoop();
    calls::InCallArgs args;
    args.roomId = kRoom;
    args.session = peers_->sessions.begin()->second;
    args.isVideo = video;
    args.localRenderer = std::make_shared<core::rtc::VideoRenderer>();
    args.remoteRenderer = std::make_shared<core::rtc::VideoRenderer>();
    run(args.localRenderer->initialize());
    run(args.remoteRenderer->initialize());
    app::navigator()->push(std::make_unique<InCallPage>(args));
    testsupport::drainLoop();
    return args;
  }
  std::vector<ui::VideoView*> videos() {
    std::vector<ui::VideoView*> out;
    // Returning false for each widget keeps the search going through the whole page, so the
    // pictures are collected in tree order. The page must be showing.
    uitest::findWidget(*shown<InCallPage>(), [&](Gtk::Widget& w) {
      if (auto* v = dynamic_cast<ui::VideoView*>(&w)) out.push_back(v);
      return false;
    });
    return out;
  }
  FloatingCallWindow* floating() {
    // Gives null when there is no entry or when the entry is of another type, so tests assert the
    // result before using it.
    return dynamic_cast<FloatingCallWindow*>(peers_->floatingWindowEntry);
  }
};

TEST_F(InCallTest, TappingTheSmallVideoSwapsThePicturesAndTheirMirroring) {
  auto args = openCall(true);
  auto v = videos();
  ASSERT_EQ(v.size(), 2u);  // large first, then the small one
  EXPECT_EQ(v[0]->textureId(), args.remoteRenderer->textureId());
  EXPECT_FALSE(v[0]->mirrored());
  EXPECT_EQ(v[1]->textureId(), args.localRenderer->textureId());
  EXPECT_TRUE(v[1]->mirrored());
  EXPECT_EQ(v[0]->fit(), ui::VideoView::Fit::Contain);

  // The tap goes to the picture's parent, the widget around the small video, and not to the
  // VideoView itself.
  auto* small = v[1]->get_parent();
  uitest::clickMiddle(*small);
  testsupport::drainLoop();
  // Looked up afresh, since the swap may have changed which widgets show the pictures. Mirroring
  // follows the local picture, so it moves to the large place with it.
  v = videos();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0]->textureId(), args.localRenderer->textureId());
  EXPECT_TRUE(v[0]->mirrored());
  EXPECT_EQ(v[1]->textureId(), args.remoteRenderer->textureId());
  EXPECT_FALSE(v[1]->mirrored());
  uitest::clickMiddle(*v[1]->get_parent());
  testsupport::drainLoop();
  EXPECT_EQ(videos()[0]->textureId(), args.remoteRenderer->textureId());
}

TEST_F(InCallTest, StatisticsStartAndStopWithTheirOverlay) {
  int started = 0, stopped = 0;
  calls::inCallSlots().startStats = [&] { ++started; };
  calls::inCallSlots().stopStats = [&] { ++stopped; };
  calls::inCallSlots().buildStatsOverlay = [] { return new Gtk::Label("stats-overlay"); };
  openCall(true);
  // One button works as a toggle: the first press starts the statistics and adds the overlay, the
  // second stops them and removes it.
  press("信息");
  EXPECT_EQ(started, 1);
  EXPECT_NE(uitest::findLabel(*root_, "stats-overlay"), nullptr);
  press("信息");
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(uitest::findLabel(*root_, "stats-overlay"), nullptr);
}

TEST_F(InCallTest, MinimisedCallKeepsRunningAndReopensWithTheTip) {
  auto args = openCall(true);
  press("关闭");  // the tip
  EXPECT_EQ(uitest::findLabel(*root_, calls::kPrivacyTip), nullptr);
  // The watch has to be attached while the page exists. It then proves that minimising destroys
  // the page and does not merely hide it.
  uitest::FreedWatch page(*shown<InCallPage>());
  press("缩小");
  testsupport::drainLoop();
  EXPECT_EQ(shown<InCallPage>(), nullptr);
  EXPECT_TRUE(page.freed());
  ASSERT_NE(floating(), nullptr);
  EXPECT_TRUE(app::hasOverlayEntry(floating()));
  EXPECT_EQ(floating()->offset(), (calls::FloatingOffset{20, 20}));
  EXPECT_TRUE(calls::screenKeptAwake());
  EXPECT_EQ(peers_->sessions.size(), 1u);

  // Frames keep arriving: a new remote stream goes into the floating window's picture.
  const std::size_t sources = engine_->count("videoRendererSetSource");
  peers_->onAddRemoteStream(args.session, std::make_shared<core::rtc::MediaStream>(
      "remote", std::vector<std::shared_ptr<core::rtc::MediaStreamTrack>>{
                    std::make_shared<core::rtc::MediaStreamTrack>("rv", "video", "", true)}));
  testsupport::drainLoop();
  EXPECT_EQ(engine_->count("videoRendererSetSource"), sources + 1);

  floating()->call().restoreInCallPage();
  testsupport::drainLoop();
  EXPECT_FALSE(app::hasOverlayEntry(peers_->floatingWindowEntry));
  ASSERT_NE(shown<InCallPage>(), nullptr);
  // The tip was closed before minimising, yet the reopened page shows it again: the dismissal is
  // not carried over.
  EXPECT_NE(uitest::findLabel(*root_, calls::kPrivacyTip), nullptr);
  EXPECT_EQ(videos()[0]->textureId(), args.remoteRenderer->textureId());
}

TEST_F(InCallTest, PushedEndingsOfAMinimisedCallRemoveTheWindow) {
  for (const char* typ : {calls::kLiveHangUp, calls::kLiveFailed}) {
    SCOPED_TRACE(typ);
    app::closeAllToasts();
    openCall(false);
    press("缩小");
    ASSERT_NE(floating(), nullptr);
    // Attached before the push, because afterwards the window is gone and the entry pointer may
    // serve for a membership check but not for access.
    uitest::FreedWatch window(*floating());
    live(typ);
    EXPECT_FALSE(app::hasOverlayEntry(peers_->floatingWindowEntry));
    EXPECT_TRUE(window.freed());
    EXPECT_TRUE(hasToast(std::string(typ) == calls::kLiveHangUp ? calls::kHungUpToast
                                                                 : calls::kConnectFailedToast));
    EXPECT_TRUE(peers_->sessions.empty());
    EXPECT_FALSE(calls::screenKeptAwake());
  }
}

// The manager's callbacks outlive the page: a failure reported after the minimise runs the
// page's step (the service is told, the window goes) and touches no freed widget.
TEST_F(InCallTest, LateFailureAfterMinimiseEndsTheCallWithoutThePage) {
  openCall(true);
  uitest::FreedWatch page(*shown<InCallPage>());
  press("缩小");
  testsupport::drainLoop();
  ASSERT_TRUE(page.freed());
  ASSERT_NE(floating(), nullptr);

  // Not confirmed: the call stays.
  live_->answer(calls::kLiveFailedPath, 0, "稍后再试");
  emitState("pc1", "iceConnectionState", "failed");
  // Each step outlasts one restart grace period by a second, so the loop uses up the allowed ICE
  // retries and the failure is finally reported.
  for (int i = 0; i < calls::kIceRetries; ++i) advance(calls::kIceRestartGrace + 1s);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return hasToast("稍后再试"); }));
  EXPECT_TRUE(app::hasOverlayEntry(peers_->floatingWindowEntry));

  live_->answer(calls::kLiveFailedPath, 1, "success");
  // Calls the manager's callback directly, which skips a second round of retries and shows that
  // the callback still works with its page freed.
  peers_->onCallStateChange(peers_->sessions.begin()->second, calls::CallState::CallStateFailed);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return hasToast(calls::kConnectFailedToast); }));
  EXPECT_FALSE(app::hasOverlayEntry(peers_->floatingWindowEntry));
  // Two reports have gone to this path by now, the declined one and the accepted one, so the last
  // is the one to check.
  EXPECT_EQ(live_->requestsTo(calls::kLiveFailedPath).back().body["roomId"], kRoom);
  testsupport::drainLoop();
  EXPECT_TRUE(peers_->sessions.empty());
}

TEST_F(InCallTest, ConnectingToastGoesWhenIceCompletesWithoutConnected) {
  openCall(true);
  emitState("pc1", "iceConnectionState", "checking");
  EXPECT_TRUE(hasToast(calls::kConnectingToast));
  // ICE may report completed without a connected state being seen first, so either must take the
  // toast away.
  emitState("pc1", "iceConnectionState", "completed");
  EXPECT_TRUE(toasts().empty());
}

TEST(FloatingOffsetTest, StaysInsideTheWindowAtEveryEdge) {
  struct Case {
    double dx, dy;
    calls::FloatingOffset expected;
  };
  // The offset counts from the right and top edges, so dx works in reverse. In a 480 by 640
  // window, dx -5 and dy 7 turn {20, 20} into {25, 27}, while dx -1000 would give 1020 and is held
  // at 480 - 100 = 380.
  const calls::FloatingOffset start{20, 20};
  for (const Case& c : {Case{-1000, 0, {380, 20}},  // far left: W - 100 from the right
                        Case{1000, 0, {0, 20}},     // far right
                        Case{0, -1000, {20, 0}},    // up
                        Case{0, 1000, {20, 480}},   // down: H - 160 from the top
                        Case{-5, 7, {25, 27}}}) {
    EXPECT_EQ(calls::clampFloatingOffset(480, 640, start, c.dx, c.dy), c.expected)
        << c.dx << "," << c.dy;
  }
}

// --- the incoming page --------------------------------------------------------------------

class IncomingTest : public CallPagesTest {
 protected:
  // Opens the callee's page directly, with no push. The preparation may still be running on
  // return, so a test that needs the session waits for Ready first.
  IncomingCallPage* open(bool video) {
    standin::PeerSignalStandin& s = *signals_;
    (void)s;
    calls::IncomingCallArgs args{kRoom, proto::CT_P2P, kFriend, kOffer, "", video};
    app::navigator()->push(std::make_unique<IncomingCallPage>(args));
    testsupport::drainLoop();
    return shown<IncomingCallPage>();
  }
  std::size_t joins() { return signals_->joins().size(); }
};

TEST_F(IncomingTest, CameraOffOnTheCalleeSideOpensTheCallWithTheCameraOff) {
  auto* page = open(true);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(calls::screenKeptAwake());
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return page->call().preparation() == calls::IncomingCall::Preparation::Ready; }));
  // The id puts the far end first and this user second.
  EXPECT_EQ(page->call().session()->sessionId, std::string(kFriend) + "-" + kSelf);
  press("关闭摄像头");
  EXPECT_EQ(trackEnables(), std::vector<bool>{false});
  EXPECT_TRUE(calls::cameraOn().get());  // only the page's own flag
  press("接听");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shown<InCallPage>() != nullptr; }));
  ASSERT_EQ(joins(), 1u);
  // The join carries the description as a string of JSON, so it is parsed a second time to reach
  // its type.
  auto description = nlohmann::json::parse(signals_->joins()[0]["rtcDescription"].get<std::string>());
  EXPECT_EQ(description["type"], "answer");
  // Answering copies the page's own flag into the shared camera choice, which was still on while
  // the page was ringing.
  EXPECT_FALSE(calls::cameraOn().get());
  EXPECT_NE(button("打开摄像头"), nullptr);
  EXPECT_TRUE(calls::screenKeptAwake());
}

TEST_F(IncomingTest, AnswerBeforeThePreparationWaitsForIt) {
  // Holds the engine's reply so that the preparation cannot finish, which lets the answer button
  // be pressed in the middle of it.
  engine_->held.insert("setRemoteDescription");
  auto* page = open(true);
  press("接听");
  testsupport::drainLoop();
  EXPECT_EQ(joins(), 0u);
  engine_->release();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return joins() == 1; }));
  // A join sent too early would have no description to carry, so the text must be something other
  // than a JSON null.
  EXPECT_NE(signals_->joins()[0]["rtcDescription"], "null");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return shown<InCallPage>() != nullptr; }));
  (void)page;
}

TEST_F(IncomingTest, FailedPreparationRefusesInsteadOfJoining) {
  // Without a peer connection there is nothing to answer with, so pressing answer has to end in a
  // refusal, a toast and a closed page, with no join.
  engine_->failing.insert("createPeerConnection");
  open(false);
  press("接听");
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return live_->requestsTo(calls::kLiveRefusePath).size() == 1; }));
  EXPECT_EQ(joins(), 0u);
  EXPECT_EQ(shown<IncomingCallPage>(), nullptr);
  EXPECT_TRUE(hasToast(calls::kConnectFailedToast));
  EXPECT_EQ(live_->requestsTo(calls::kLiveRefusePath)[0].deviceId, kOwnDevice);
  EXPECT_FALSE(calls::screenKeptAwake());
}

TEST_F(IncomingTest, RefuseCancelAndHangUpEndThePage) {
  open(false);
  press("拒绝");
  EXPECT_EQ(shown<IncomingCallPage>(), nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return live_->requestsTo(calls::kLiveRefusePath).size() == 1; }));
  EXPECT_TRUE(toasts().empty());  // a success shows nothing here
  for (const char* typ : {calls::kLiveCancel, calls::kLiveHangUp}) {
    open(false);
    live(typ, "", "another-room");
    EXPECT_EQ(shown<IncomingCallPage>(), nullptr) << typ;
  }
  // Checked after the loop, so it speaks for the hang-up, which is pushed last.
  EXPECT_TRUE(hasToast(calls::kHungUpToast));
  EXPECT_EQ(joins(), 0u);
  testsupport::drainLoop();
  EXPECT_TRUE(peers_->sessions.empty());
}

}  // namespace
}  // namespace callstest
