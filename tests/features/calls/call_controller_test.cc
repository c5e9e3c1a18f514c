// The call controller: which invitation rings, answers busy or does nothing; the banner's
// life and actions; the room openings; the voice room start; and the slots that reach it.
#include <nlohmann/json.hpp>

#include "app/shell/shell_slots.h"
#include "core/proto/realtime.pb.h"
#include "core/push/push_handlers.h"
#include "features/chat/call_slots.h"
#include "features/conversations/chat_slots.h"
#include "tests/features/calls/call_controller_test_env.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using callstest::kSelf;

class CallControllerTest : public callstest::ControllerTest {};

// Builds an invitation whose room id is the message id m1. A group chat gets chat id g1 and any
// other type the sender's own id u-li. The default list contains kSelf; a test passes its own list
// to leave this user out.
app::CallInvite invite(proto::ChatType chatType, proto::ContentType contentType,
                       std::vector<std::string> ids = {"other", kSelf}) {
  return app::CallInvite{.msgId = "m1",
                         .contentType = contentType,
                         .senderAvatar = "",
                         .senderNickname = "小李",
                         .senderId = "u-li",
                         .chatId = chatType == proto::CT_GROUP ? "g1" : "u-li",
                         .chatType = chatType,
                         .formJson = R"({"sdp":"v=0","type":"offer"})",
                         .inviteUserIds = std::move(ids)};
}

// Returns an empty text when no banner is up, which matches the "" that the case tables use for no
// banner.
std::string bannerTitle(Gtk::Widget& root) {
  auto* label = uitest::findByClass(root, "call-banner-title");
  return label ? dynamic_cast<Gtk::Label*>(label)->get_text() : "";
}

TEST_F(CallControllerTest, AnInvitationRingsAnswersBusyOrDoesNothing) {
  // What is already going on when the invitation arrives. Each value but none is turned into a
  // room overlay or a peer session by the loop below.
  enum class Busy { none, room, call, completedCall, dataLink };
  struct Case {
    std::string name;
    app::CallInvite invite;
    Busy busy;
    std::string title;  // "" no banner
    bool busyAnswer;
  };
  const auto audio = proto::CONTENT_TYPE_LIVE_AUDIO;
  const auto video = proto::CONTENT_TYPE_LIVE_VIDEO;
  // The rows also fix the order of the checks. An invitation without the own id gets no busy
  // answer even though a room is open, so membership is decided before being busy. A group
  // invitation during a connected call is dropped silently: no banner and no answer.
  const std::vector<Case> cases = {
      {"voice", invite(proto::CT_P2P, audio), Busy::none, "邀您语音通话", false},
      {"video", invite(proto::CT_P2P, video), Busy::none, "邀您视频通话", false},
      {"a bot chat takes the one-to-one road", invite(proto::CT_BOT, video), Busy::none,
       "邀您视频通话", false},
      {"group", invite(proto::CT_GROUP, audio), Busy::none, "邀您加入多人通话", false},
      {"own id missing", invite(proto::CT_P2P, audio, {"other"}), Busy::room, "", false},
      {"own id missing in a group", invite(proto::CT_GROUP, audio, {"other"}), Busy::none, "",
       false},
      {"while a room is open", invite(proto::CT_P2P, audio), Busy::room, "", true},
      {"while a call is connected", invite(proto::CT_P2P, video), Busy::call, "", true},
      {"while a call is completed", invite(proto::CT_P2P, video), Busy::completedCall, "", true},
      // A device link is not a call: it must not make every call busy.
      {"while a file transfer is connected", invite(proto::CT_P2P, audio), Busy::dataLink,
       "邀您语音通话", false},
      {"a group call during a call", invite(proto::CT_GROUP, audio), Busy::call, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests, sessions and the overlay would carry over to the next row; a leftover connected
    // session, for example, would turn the following row into a busy one.
    service_->clearRequests();
    calls::PeerSessionManager::instance().sessions.clear();
    controller().roomOverlay.reset();
    if (c.busy == Busy::room) controller().openRoomOverlay("g0", "r0");
    if (c.busy == Busy::call) putSession("video", "connected");
    if (c.busy == Busy::completedCall) putSession("audio", "completed");
    if (c.busy == Busy::dataLink) putSession("data", "connected");
    // Added to each row, including those that must ring, so a controller that counted any audio
    // session as a call would fail from the first row on.
    putSession("audio", "checking");  // a call still connecting is not yet one

    app::shellSlots().handleCallInvite(c.invite);
    // The busy answer is sent asynchronously, so it is awaited first. Rows without one rely on the
    // drain below to bring out a request that should not exist.
    if (c.busyAnswer) {
      ASSERT_TRUE(testsupport::runLoopUntil(
          [&] { return !service_->requestsTo("v1/live/busy").empty(); }));
    }
    testsupport::drainLoop();
    EXPECT_EQ(bannerShown(), !c.title.empty());
    if (!c.title.empty()) EXPECT_EQ(bannerTitle(*toasts_), c.title);
    const auto busy = service_->requestsTo("v1/live/busy");
    ASSERT_EQ(busy.size(), c.busyAnswer ? 1u : 0u);
    // The caller's room is named by the invitation's message id.
    if (c.busyAnswer) EXPECT_EQ(json::parse(busy[0].body), json({{"roomId", "m1"}}));
    app::closeAllToasts();
  }
}

TEST_F(CallControllerTest, TheBannerLeavesByTimeOutSwipeOrCancelAndStopsItsRingtone) {
  struct Case {
    std::string name;
    std::function<void(core::ManualClock&)> end;
    // Set for the time-out row alone: the clock goes 49 s with the banner still up, and that row's
    // own step adds 1 s, so the banner leaves at 50 s.
    bool stillAfter49s;
  };
  // Both swipes pass the distance that dismisses the banner, 90 sideways or 80 upwards, without
  // moving the clock, so the time-out can't be what removes it.
  const std::vector<Case> cases = {
      {"time-out", [](core::ManualClock& clock) { clock.advance(1s); }, true},
      {"swipe sideways", [this](core::ManualClock&) { swipe(90, 0); }, false},
      {"swipe up", [this](core::ManualClock&) { swipe(0, -80); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A clock of its own for each case makes the banner's time-out count from zero; it must exist
    // before the invitation starts the timer.
    core::ScopedManualClock clock;
    service_->clearRequests();
    audio_->calls.clear();
    app::shellSlots().handleCallInvite(invite(proto::CT_P2P, proto::CONTENT_TYPE_LIVE_AUDIO));
    testsupport::drainLoop();
    // Exactly one play: the ringtone is started once per banner.
    ASSERT_EQ(audio_->count("play"), 1u);
    EXPECT_NE(audio_->args["play"]["source"].asString().find("voice/video_call.mp3"),
              std::string::npos);
    if (c.stillAfter49s) {
      clock.advance(49s);
      EXPECT_TRUE(bannerShown());
    }
    // A small drag leaves it where it is.
    swipe(20, -10);
    EXPECT_TRUE(bannerShown());
    c.end(clock);
    testsupport::drainLoop();
    EXPECT_FALSE(bannerShown());
    // At least one stop is enough, since stopping twice does no harm to what is checked here.
    EXPECT_GE(audio_->count("stop"), 1u) << "the ringtone stops";
    EXPECT_TRUE(service_->requests().empty()) << "the caller is told nothing";
    // An empty list shows that closing the banner was not taken as accepting the call.
    EXPECT_TRUE(incoming.empty());
  }
}

TEST_F(CallControllerTest, ACancelOfAnyCallClearsEveryToastAndOtherEventsDoNothing) {
  struct Case {
    std::string typ;
    bool clears;
  };
  // The hang-up row runs the same steps with an event that must be ignored, so the cancel row's
  // clearing is shown to depend on the type.
  for (const Case& c : {Case{"live_video_user_hang_up", false}, Case{"live_video_user_cancel", true}}) {
    SCOPED_TRACE(c.typ);
    app::shellSlots().handleCallInvite(invite(proto::CT_P2P, proto::CONTENT_TYPE_LIVE_AUDIO));
    // An unrelated toast stands beside the banner, because a cancel clears the whole stack and not
    // just the banner.
    app::showToast("别的提示");
    core::LiveMessage message;
    message.set_typ(c.typ);
    message.set_roomid("another-call");  // not compared
    conversations::chatSlots().dismissCallBanner(*container_, message);
    testsupport::drainLoop();
    EXPECT_EQ(bannerShown(), !c.clears);
    EXPECT_EQ(toastTexts().empty(), c.clears);
    app::closeAllToasts();
  }
  // The dispatcher's own clear on "live_video_user_handle" reads the controller first.
  ASSERT_TRUE(core::pushHandlers().obtainCallController);
  // Called to show that the installed hook runs with this container; nothing is read from its
  // result.
  core::pushHandlers().obtainCallController(*container_);
}

TEST_F(CallControllerTest, TheOneToOneBannerAcceptsOrRefuses) {
  struct Case {
    std::string name;
    std::string press;  // "接听", "挂断" or "card"
    // Null means that no answer is registered for the refuse request, as in the two accepting
    // rows, which must not send it.
    json refuseAnswer;
    std::vector<std::string> toasts;
  };
  // The last two rows differ in the server's answer: success shows the fixed text 已拒绝, while an
  // unsuccessful envelope shows the message it carries. The banner closes in both.
  const std::vector<Case> cases = {
      {"accept", "接听", nullptr, {}},
      {"a tap on the card accepts", "card", nullptr, {}},
      {"refused", "挂断", json::parse(standin::jsonEnvelope(nullptr)), {"已拒绝"}},
      {"refusal refused", "挂断", json::parse(standin::jsonEnvelope(nullptr, 0, "通话已结束")),
       {"通话已结束"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service_->clearRequests();
    incoming.clear();
    if (!c.refuseAnswer.is_null()) {
      // The handler keeps its own copy of the body, so it doesn't depend on the loop's variables.
      service_->on("POST", "v1/live/refuse", [body = c.refuseAnswer.dump()](const auto&) {
        return standin::Reply{.body = body};
      });
    }
    app::shellSlots().handleCallInvite(invite(proto::CT_P2P, proto::CONTENT_TYPE_LIVE_VIDEO));
    window_->settle();
    // The card is found by its style class and the buttons by tooltip, because the tooltip is what
    // tells the two buttons apart here.
    Gtk::Widget* target = c.press == "card" ? uitest::findByClass(*toasts_, "call-banner")
                                            : uitest::findWidget(*toasts_, [&](Gtk::Widget& w) {
                                                return dynamic_cast<Gtk::Button*>(&w) &&
                                                       w.get_tooltip_text() == c.press;
                                              });
    ASSERT_NE(target, nullptr);
    if (c.press == "接听") {
      ASSERT_TRUE(testsupport::runLoopUntil([&] { return target->get_mapped(); }));
      window_->settle();
      uitest::writeSnapshot(*uitest::findByClass(*toasts_, "toast-notification"),
                            "calls/call_banner", 0xFFF5F5F5);
    }
    if (auto* button = dynamic_cast<Gtk::Button*>(target)) {
      button->clicked();
    } else {
      // A synthetic click needs a widget that is on screen with its final position, so mapping and
      // settling come first. The button branch emits its signal directly and needs neither.
      ASSERT_TRUE(testsupport::runLoopUntil([&] { return target->get_mapped(); }));
      window_->settle();
      uitest::clickMiddle(*target);
    }
    // Accepting shows up in incoming and refusing as a toast after the server's answer, so the
    // wait covers both outcomes.
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return !incoming.empty() || toastTexts().size() == c.toasts.size();
    }));
    testsupport::drainLoop();
    EXPECT_FALSE(bannerShown());
    EXPECT_EQ(toastTexts(), c.toasts);
    if (c.press == "挂断") {
      const auto refuse = service_->requestsTo("v1/live/refuse");
      ASSERT_EQ(refuse.size(), 1u);
      EXPECT_EQ(json::parse(refuse[0].body), json({{"roomId", "m1"}}));
      EXPECT_EQ(refuse[0].header("device-id"), "own-device");
      EXPECT_TRUE(incoming.empty());
    } else {
      ASSERT_EQ(incoming.size(), 1u);
      const calls::IncomingCallArgs& a = incoming[0];
      EXPECT_EQ(a.roomId, "m1");
      EXPECT_EQ(a.chatType, proto::CT_P2P);
      EXPECT_EQ(a.callerId, "u-li");
      // The offer is the invitation's form JSON handed on; it is parsed so that the check doesn't
      // depend on its formatting.
      EXPECT_EQ(json::parse(a.offerJson)["type"], "offer");
      EXPECT_TRUE(a.isVideo);
      EXPECT_TRUE(service_->requestsTo("v1/live/refuse").empty());
    }
    app::closeAllToasts();
  }
}

TEST_F(CallControllerTest, AcceptingAGroupBannerReplacesTheRoomOverlay) {
  app::shellSlots().handleCallInvite(invite(proto::CT_GROUP, proto::CONTENT_TYPE_LIVE_AUDIO));
  window_->settle();
  ASSERT_TRUE(bannerShown());
  // Declining only closes it.
  dynamic_cast<Gtk::Button*>(uitest::findWidget(*toasts_, [](Gtk::Widget& w) {
    return w.get_tooltip_text() == "挂断";
  }))->clicked();
  // Unlike a one-to-one refusal, declining a group sends no request, which the empty request list
  // below confirms.
  testsupport::drainLoop();
  EXPECT_FALSE(bannerShown());
  EXPECT_TRUE(rooms.empty());
  EXPECT_TRUE(service_->requests().empty());

  app::shellSlots().handleCallInvite(invite(proto::CT_GROUP, proto::CONTENT_TYPE_LIVE_AUDIO));
  window_->settle();
  dynamic_cast<Gtk::Button*>(uitest::findWidget(*toasts_, [](Gtk::Widget& w) {
    return w.get_tooltip_text() == "接听";
  }))->clicked();
  testsupport::drainLoop();
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].chatId, "g1");
  EXPECT_EQ(rooms[0].roomId, "m1");
  // An accepted invitation joins an existing room: nobody is invited, it isn't an outgoing call,
  // and a plain invitation brings no join token.
  EXPECT_TRUE(rooms[0].userIds.empty());
  EXPECT_FALSE(rooms[0].showVideo);
  EXPECT_FALSE(rooms[0].isCalling);
  EXPECT_FALSE(rooms[0].addToken.has_value());
  ASSERT_TRUE(controller().roomOverlay);
  Gtk::Widget* first = controller().roomOverlay->content();
  EXPECT_EQ(first->get_parent(), host_);

  // A pushed invitation accepted while that room is open (the banner was shown before):
  // its token goes to the new room, and the old entry leaves the overlay.
  controller().roomOverlay.reset();
  controller().handleGroupLiveInvite({.token = "lk-token", .avatarUrl = "", .nickname = "小王",
                                      .chatId = "g2", .roomId = "r2"});
  controller().openRoomOverlay("g1", "m1");
  // Kept just to compare addresses afterwards; the widget may be gone once the new room takes its
  // place, so it must not be used.
  Gtk::Widget* before = controller().roomOverlay->content();
  window_->settle();
  dynamic_cast<Gtk::Button*>(uitest::findWidget(*toasts_, [](Gtk::Widget& w) {
    return w.get_tooltip_text() == "接听";
  }))->clicked();
  testsupport::drainLoop();
  // Three openings so far: the first accepted banner, the direct openRoomOverlay() call and this
  // accepted banner, which is why the new room is at index 2.
  ASSERT_EQ(rooms.size(), 3u);
  EXPECT_EQ(rooms[2].chatId, "g2");
  EXPECT_EQ(rooms[2].roomId, "r2");
  EXPECT_EQ(rooms[2].addToken, std::optional<std::string>("lk-token"));
  EXPECT_NE(controller().roomOverlay->content(), before);
  int entries = 0;
  // The host's own main child is left out of the count, so what remains are the entries laid over
  // it. Two would mean the old room stayed beneath the new one.
  for (Gtk::Widget* child : host_->get_children()) entries += child != host_->get_child();
  EXPECT_EQ(entries, 1) << "one room on screen";
}

TEST_F(CallControllerTest, StartingOrJoiningAVoiceRoom) {
  struct Case {
    std::string name;
    bool restricted;
    bool inCall;
    std::string roomId;
    // The answer of the v1/live/add request. Null marks the rows that must stop before asking, and
    // the loop then expects no request at all.
    json addAnswer;  // null: not asked
    bool direct;
    std::vector<std::string> toasts;
    bool picker;
    bool question;
    // True where a room opens in the end, including the row that first has to confirm the
    // question.
    bool room;
  };
  const json withToken = json::parse(standin::jsonEnvelope({{"joinToken", "jt-1"}}));
  const json noToken = json::parse(standin::jsonEnvelope({{"joinToken", ""}}));
  const json refused = json::parse(standin::jsonEnvelope(nullptr, 0, "房间不存在"));
  // The first row sets both the group limit and a running call, and its toast shows that the limit
  // wins. An empty room id and an empty join token lead to the picker by different ways: the first
  // without a request, the second after one.
  const std::vector<Case> cases = {
      {"the group's limit comes before the busy check", true, true, "r1", nullptr, false,
       {"该群当前限制语音通话"}, false, false, false},
      {"in a call", false, true, "r1", nullptr, false, {"语音通话中，请稍后再试..."}, false, false,
       false},
      {"no room id opens the picker", false, false, "", nullptr, false, {}, true, false, false},
      {"an empty join token opens the picker", false, false, "r1", noToken, false, {}, true,
       false, false},
      {"from the rooms list: at once", false, false, "r1", withToken, true, {}, false, false,
       true},
      {"from a call bubble: asked first", false, false, "r1", withToken, false, {}, false, true,
       true},
      {"refused", false, false, "r1", refused, true, {"房间不存在"}, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new container for each row drops the voice restriction and other state of the previous
    // one. The recorded reference must be renewed right after it, as the assignment destroyed the
    // old container.
    container_ = std::make_unique<core::Container>();
    app::recordHomeFrameRef(container_.get());
    calls::PeerSessionManager::instance().sessions.clear();
    service_->clearRequests();
    rooms.clear();
    pickers.clear();
    if (c.restricted) restrictVoice("g1");
    if (c.inCall) putSession("audio", "connected");
    if (!c.addAnswer.is_null()) {
      service_->on("POST", "v1/live/add", [body = c.addAnswer.dump()](const auto&) {
        return standin::Reply{.body = body};
      });
    }
    // The composer's button and the call bubbles go through this slot.
    chat::startOrJoinVoiceRoom(*container_, *host_, "g1", proto::CT_GROUP, c.roomId, c.direct);
    // Waiting for the request to be recorded, then draining and settling, lets the answer be
    // handled and a picker, question or toast be built before the checks.
    if (!c.addAnswer.is_null()) {
      ASSERT_TRUE(testsupport::runLoopUntil(
          [&] { return !service_->requestsTo("v1/live/add").empty(); }));
    }
    testsupport::drainLoop();
    window_->settle();
    EXPECT_EQ(toastTexts(), c.toasts);
    EXPECT_EQ(pickers.size(), c.picker ? 1u : 0u);
    if (c.picker) EXPECT_EQ(pickers[0].chatId, "g1");
    if (c.picker) EXPECT_FALSE(pickers[0].inRoom);
    const auto add = service_->requestsTo("v1/live/add");
    if (!c.addAnswer.is_null()) {
      ASSERT_EQ(add.size(), 1u);
      EXPECT_EQ(json::parse(add[0].body), json({{"roomId", "r1"}, {"chatId", "g1"}}));
      EXPECT_EQ(add[0].header("device-id"), "own-device");
    } else {
      EXPECT_TRUE(add.empty());
    }
    // The question is looked up in the whole window, not in the host, and a null result is the
    // expected one in all rows but the call bubble's.
    Gtk::Widget* question = uitest::findLabel(window_->window(), "当前消息通话正在进行中，是否加入？");
    EXPECT_EQ(question != nullptr, c.question);
    if (question) {
      // The join token has already been fetched here, so a request alone must not open the room;
      // the confirmation does.
      EXPECT_TRUE(rooms.empty()) << "nothing opens before the answer";
      uitest::clickMiddle(*uitest::findButton(window_->window(), "确 认"));
      testsupport::drainLoop();
    }
    ASSERT_EQ(rooms.size(), c.room ? 1u : 0u);
    if (c.room) {
      EXPECT_EQ(rooms[0].chatId, "g1");
      EXPECT_EQ(rooms[0].roomId, "r1");
      // The token from the add answer must reach the room unchanged, whether it opened at once or
      // after the question.
      EXPECT_EQ(rooms[0].addToken, std::optional<std::string>("jt-1"));
      EXPECT_FALSE(rooms[0].isCalling);
      EXPECT_TRUE(controller().roomOverlay);
    }
    app::closeAllToasts();
    // Cleared while this row's container still exists, so the next row starts without a room on
    // the host.
    controller().roomOverlay.reset();
  }
}

}  // namespace
