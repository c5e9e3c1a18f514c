// The group room page over real widgets: the controller opens it, it joins a room of the fake
// SFU on 127.0.0.1 (two virtual participants) through our LiveKit client with a token from
// the stand-in, and the test microphone and camera come from a fake WebRTC engine whose
// captures are counted, so a capture left behind shows.
#include "tests/features/calls/room_page_env.h"
#include "tests/support/chromium_livekit_peer.h"
#include "tests/support/pointer_drag.h"

namespace {

using namespace roomtest;

TEST(RoomElapsedText, MinutesWithoutHoursAndTwoDigitSeconds) {
  const std::pair<int, const char*> cases[] = {
      {-1, "0:00"}, {0, "0:00"}, {61, "1:01"}, {599, "9:59"}, {4500, "75:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(calls::roomElapsedText(seconds), text);
}

TEST_F(RoomPageTest, JoinsOnceMutedAndControlsTheDevices) {
  controller().openRoomOverlay(kGroup, kRoom);
  ASSERT_NE(page(), nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return connected() && page()->tileArea()->tiles().size() == 3; }, 60s));
  calls::RoomPage& p = *page();
  EXPECT_EQ(p.workingRoomId(), kRoom);
  // The client's own microphone took over: the page's probe capture is gone.
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return openStreams() == 0; }, 5s));
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] {
        const auto& local = p.room()->snapshot().localParticipant;
        return !local.isMicrophoneEnabled() && !local.isCameraEnabled() &&
               p.microphoneButton().get_tooltip_text() == "打开麦克风" &&
               p.cameraButton().get_tooltip_text() == "打开摄像头";
      },
      20s));

  // A later device list joins no second time.
  p.loadDevices({{"cam-2", "第二摄像头", "videoinput"}});
  testsupport::drainLoop();
  EXPECT_EQ(service_->requestsTo("v1/live/join").size(), 1u);

  // Room information: the title row with the pencil for its creator.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return p.titleRow().get_visible(); }, 10s));
  EXPECT_EQ(p.titleLabel().get_text(), "周会");
  EXPECT_TRUE(p.pencil().get_visible());
  EXPECT_TRUE(p.closeRoomButton().get_visible());

  // The camera on, then off: the page's camera capture goes with it.
  const std::size_t capturesBefore = plugin_->openCaptureDevices();
  p.cameraButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return p.cameraButton().get_tooltip_text() == "关闭摄像头"; }, 20s));
  EXPECT_EQ(openStreams(), 1);
  uitest::settle();
  uitest::writeSnapshot(*toasts_, "calls/room_page", 0xFFFFFFFF);
  p.cameraButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return p.cameraButton().get_tooltip_text() == "打开摄像头"; }, 20s));
  EXPECT_EQ(openStreams(), 0);
  EXPECT_FALSE(p.hasLocalVideoTrack());
  EXPECT_TRUE(testsupport::runLoopUntil(
      [&] { return plugin_->openCaptureDevices() == capturesBefore; }, 10s));

  // 挂断: disconnect, the hang-up with the room, the page gone, no capture left.
  p.hangUpButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !controller().roomOverlay && !service_->requestsTo("v1/live/hang_up").empty(); },
      20s));
  auto hangUps = service_->requestsTo("v1/live/hang_up");
  ASSERT_EQ(hangUps.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(hangUps[0].body)["roomId"], kRoom);
  testsupport::drainLoop();
  EXPECT_EQ(openStreams(), 0);
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return plugin_->openCaptureDevices() == 0; }, 10s));

  // No line held the token.
  std::lock_guard lock(logMutex_);
  for (const std::string& line : log_) {
    EXPECT_EQ(line.find(token_), std::string::npos) << line;
    EXPECT_EQ(line.find(token_.substr(0, 20)), std::string::npos) << line;
  }
}

TEST_F(RoomPageTest, TheCardCountsAndTheMicrophoneActsOnceTheClockRuns) {
  core::ScopedManualClock clock;
  controller().openRoomOverlay(kGroup, kRoom, token_);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return connected(); }, 60s));
  calls::RoomPage& p = *page();
  EXPECT_TRUE(service_->requestsTo("v1/live/join").empty());
  p.minimiseButton().clicked();
  EXPECT_TRUE(p.isMinimised());
  EXPECT_TRUE(p.card().get_visible());
  EXPECT_FALSE(p.minimiseButton().is_visible());

  // The virtual participants' events start the clock; it moves only with the clock.
  sfu_.control({{"cmd", "speaker"}, {"identity", "20002"}, {"level", "0.7"}});
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return p.elapsedSeconds() == 0; }, 20s));
  EXPECT_EQ(p.cardTime().get_text(), "0:00");
  clock.advance(61s);
  EXPECT_EQ(p.cardTime().get_text(), "1:01");
  uitest::settle();
  uitest::writeSnapshot(*toasts_, "calls/room_page_card", 0xFFFFFFFF);

  // Dragging is held inside the window.
  p.dragCard(-5000, -5000);
  EXPECT_EQ(p.miniWindowOffset().right, 1000 - 100);
  EXPECT_EQ(p.miniWindowOffset().top, 0);
  p.tapCard();
  EXPECT_FALSE(p.isMinimised());

  core::blockOn(p.enableMicrophone());
  EXPECT_TRUE(testsupport::runLoopUntil(
      [&] { return p.microphoneButton().get_tooltip_text() == "关闭麦克风"; }, 20s));

  // The server starts recording: the reminder says so.
  sfu_.control({{"cmd", "recording"}, {"on", "1"}});
  EXPECT_TRUE(testsupport::runLoopUntil(
      [&] { return uitest::findLabel(window_->window(), "Room recording is active.") != nullptr; },
      20s));

  // A member renamed on the server: each line names the participant and what it became.
  sfu_.control(
      {{"cmd", "participant"}, {"identity", "20001"}, {"name", "小红红"}, {"metadata", "host"}});
  EXPECT_TRUE(testsupport::runLoopUntil(
      [&] {
        return logged("Participant name updated: 20001, name => 小红红") &&
               logged("Participant metadata updated: 20001, metadata => host");
      },
      20s));
}

TEST_F(RoomPageTest, TokenFailuresLeaveThePageUnconnected) {
  struct Case {
    const char* name;
    std::optional<std::string> addToken;
    const char* logLine;
  };
  // An empty given token, and a refused join.
  const Case cases[] = {{"empty addToken", std::string(), "Token为空，无法连接房间"},
                        {"refused join", std::nullopt, "获取Token失败: 房间已满"}};
  service_->onJson("POST", "v1/live/join", nullptr, 0, "房间已满");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller().openRoomOverlay(kGroup, kRoom, c.addToken);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return logged(c.logLine); }, 10s));
    testsupport::drainLoop();
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(page()->room(), nullptr);
    // Without a room the clock never starts: the microphone does nothing, the card reads 0:00.
    core::blockOn(page()->enableMicrophone());
    EXPECT_EQ(page()->elapsedSeconds(), -1);
    page()->minimise();
    EXPECT_EQ(page()->cardTime().get_text(), "0:00");
    // 挂断 without a room closes at once, without a hang-up.
    page()->hangUpButton().clicked();
    EXPECT_FALSE(controller().roomOverlay);
    testsupport::drainLoop();
  }
  EXPECT_TRUE(service_->requestsTo("v1/live/hang_up").empty());
  EXPECT_EQ(openStreams(), 0);
}

TEST_F(RoomPageTest, FallbackJoinsWhenTheDeviceListIsLate) {
  core::ScopedManualClock clock;
  webrtc_->held.insert("enumerateDevices");
  controller().openRoomOverlay(kGroup, kRoom);
  testsupport::drainLoop();
  EXPECT_TRUE(service_->requestsTo("v1/live/join").empty());
  clock.advance(calls::kRoomFallbackDelay);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return connected(); }, 60s));
  EXPECT_TRUE(logged("=== 设备检测超时，尝试直接连接 ==="));
  // The late list selects the microphone but joins no second time.
  webrtc_->release();
  testsupport::drainLoop();
  page()->loadDevices({{"mic-1", "测试麦克风", "audioinput"}});
  testsupport::drainLoop();
  EXPECT_EQ(service_->requestsTo("v1/live/join").size(), 1u);
  page()->hangUpButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !controller().roomOverlay; }, 20s));
  testsupport::drainLoop();
  EXPECT_EQ(openStreams(), 0);
}

// The join answer's code used to be read as an int: 4294967297 wrapped to success.
TEST_F(RoomPageTest, AJoinAnswerWhoseCodeOnlyWrapsToSuccessJoinsNothing) {
  const std::string body = R"({"code":4294967297,"msg":"","data":{"joinToken":")" + token_ + "\"}}";
  service_->on("POST", "v1/live/join",
               [body](const standin::RecordedRequest&) { return standin::Reply{.body = body}; });
  controller().openRoomOverlay(kGroup, kRoom);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return logged("Token为空，无法连接房间"); }, 30s));
  EXPECT_FALSE(page()->room());
  page()->hangUpButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !controller().roomOverlay; }, 20s));
  testsupport::drainLoop();
  EXPECT_EQ(openStreams(), 0);
}

TEST_F(RoomPageTest, ARefusedConnectionShowsTheErrorAndCloses) {
  controller().openRoomOverlay(kGroup, kRoom, std::string("not-a-token"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !controller().roomOverlay; }, 30s));
  EXPECT_TRUE(logged("=== connectRoom 异常 ==="));
  // The reason stays on screen after the page closed.
  auto toasts = toasts_->toastTexts();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_EQ(toasts[0].rfind(calls::kRoomConnectFailed, 0), 0u) << toasts[0];
  EXPECT_TRUE(logged("=== connectRoom 结束 ==="));
  EXPECT_TRUE(service_->requestsTo("v1/live/hang_up").empty());
  testsupport::drainLoop();
  // The microphone probe is released with the page.
  EXPECT_EQ(openStreams(), 0);
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return plugin_->openCaptureDevices() == 0; }, 10s));
}

TEST_F(RoomPageTest, TheServerClosingTheRoomClosesThePageAndItsDialogs) {
  controller().openRoomOverlay(kGroup, kRoom, token_);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return connected(); }, 60s));
  calls::RoomPage& p = *page();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return p.titleRow().get_visible(); }, 10s));
  p.tapTitle();
  ASSERT_TRUE(controller().renameOverlay);
  ASSERT_NE(p.renameEntry(), nullptr);
  EXPECT_EQ(p.renameEntry()->get_text(), "周会");
  // Twenty characters fit; a twenty-first is not taken.
  p.renameEntry()->set_text("一二三四五六七八九十一二三四五六七八九十多");
  EXPECT_EQ(p.renameEntry()->get_text(), "一二三四五六七八九十一二三四五六七八九十");
  p.renameEntry()->set_text("周会");
  uitest::settle();
  uitest::writeSnapshot(*toasts_, "calls/room_page_rename", 0xFFFFFFFF);
  // A title message during the dialog changes the row, not the field.
  std::string msg = R"({"type":"titleEdit","title":"新标题"})";
  p.room()->applyEvent(engine::ValueMap{{"event", "dataReceived"},
                                        {"roomId", p.room()->id()},
                                        {"identity", "20001"},
                                        {"data", engine::Bytes(msg.begin(), msg.end())}});
  testsupport::drainLoop();
  EXPECT_EQ(p.titleLabel().get_text(), "新标题");
  EXPECT_EQ(p.renameEntry()->get_text(), "周会");
  std::string bad = "\xff\xfe";
  p.room()->applyEvent(engine::ValueMap{{"event", "dataReceived"},
                                        {"roomId", p.room()->id()},
                                        {"data", engine::Bytes(bad.begin(), bad.end())}});
  EXPECT_TRUE(logged("Failed to decode: "));

  p.closeRoomButton().clicked();
  ASSERT_TRUE(controller().closeRoomOverlay);
  sfu_.control({{"cmd", "close"}});
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !controller().roomOverlay; }, 20s));
  EXPECT_FALSE(controller().renameOverlay);
  EXPECT_FALSE(controller().closeRoomOverlay);
  EXPECT_TRUE(testsupport::runLoopUntil(
      [&] { return service_->requestsTo("v1/live/hang_up").size() == 1u; }, 10s));
}

TEST_F(RoomPageTest, ADisconnectMeetingTheCloseEndsThePageOnce) {
  // Both ways round: the page closes while its disconnect is being handled (the server ended
  // the room), and the page closes while its own leave is under way.
  enum class Order { closedAfterDisconnect, closedDuringLeave };
  const std::pair<Order, const char*> cases[] = {
      {Order::closedDuringLeave, "closed during the leave"},
      {Order::closedAfterDisconnect, "closed after the disconnect"}};
  int pageRemovals = 0;
  Gtk::Widget* shown = nullptr;
  host_->signal_remove().connect([&](Gtk::Widget* w) { pageRemovals += w == shown; });
  std::size_t hangUpsBefore = 0;
  for (const auto& [order, name] : cases) {
    SCOPED_TRACE(name);
    pageRemovals = 0;
    controller().openRoomOverlay(kGroup, kRoom, token_);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return connected(); }, 60s));
    calls::RoomPage& p = *page();
    shown = &p;
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return p.titleRow().get_visible(); }, 10s));
    p.cameraButton().clicked();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return openStreams() == 1; }, 20s));
    p.tapTitle();
    p.closeRoomButton().clicked();
    ASSERT_TRUE(controller().renameOverlay && controller().closeRoomOverlay);

    if (order == Order::closedDuringLeave) {
      p.hangUpButton().clicked();
      p.closePage();
    } else {
      // Closed from the loop right after the disconnect is logged, before its own step runs.
      core::setAppLogSink([&](std::string_view line) {
        if (line.find("Room disconnected: reason => ") == std::string_view::npos) return;
        Glib::signal_idle().connect_once([&] {
          if (calls::RoomPage* open = page()) open->closePage();
        });
      });
      sfu_.control({{"cmd", "close"}});
    }
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return !controller().roomOverlay; }, 20s));
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return service_->requestsTo("v1/live/hang_up").size() > hangUpsBefore; }, 10s));
    testsupport::drainLoop();
    EXPECT_EQ(pageRemovals, 1);
    auto hangUps = service_->requestsTo("v1/live/hang_up");
    ASSERT_EQ(hangUps.size(), hangUpsBefore + 1);
    EXPECT_EQ(nlohmann::json::parse(hangUps.back().body)["roomId"], kRoom);
    hangUpsBefore = hangUps.size();
    EXPECT_FALSE(controller().renameOverlay);
    EXPECT_FALSE(controller().closeRoomOverlay);
    EXPECT_EQ(host_->get_children().size(), 1u);  // the home content alone
    // Neither the page's camera nor the client's captures are left.
    EXPECT_EQ(openStreams(), 0);
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return plugin_->openCaptureDevices() == 0; }, 10s));
  }
  core::setAppLogSink({});
}

TEST_F(RoomPageTest, AChromiumMembersTitleMessageRenamesTheRoom) {
  const std::string renamed = "浏览器里改的名";
  auto chromium = testsupport::startChromiumParticipant(sfu_.url(), kRoom, "30001", kSelf,
                                                        {{"role", "title"}, {"title", renamed}});
  controller().openRoomOverlay(kGroup, kRoom, token_);
  auto hasTile = [&](const std::string& identity) {
    const auto& tiles = page()->tileArea()->tiles();
    return std::any_of(tiles.begin(), tiles.end(),
                       [&](const auto& t) { return t.identity() == identity; });
  };
  // Chromium starts and loads the SDK before it joins.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return connected() && hasTile("30001") && page()->titleRow().get_visible(); }, 90s));
  calls::RoomPage& p = *page();
  EXPECT_EQ(p.titleLabel().get_text(), "周会");

  chromium->send({{"cmd", "ready"}, {"step", "bad"}});
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return logged("Failed to decode: "); }, 30s));
  EXPECT_EQ(p.titleLabel().get_text(), "周会");

  chromium->send({{"cmd", "ready"}, {"step", "title"}});
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return p.titleLabel().get_text() == renamed; }, 30s));
  // The message alone renamed it here: this page asked the server nothing.
  EXPECT_TRUE(service_->requestsTo("v1/live/title-edit").empty());
  uitest::settle();
  uitest::writeSnapshot(*toasts_, "calls/room_page_chromium_title", 0xFFFFFFFF);
  chromium->send({{"cmd", "quit"}});
}

TEST_F(RoomPageTest, RenamingAndClosingGoThroughTheServerAndTheSfu) {
  standin::LiveRoomStandin rooms(*service_);
  rooms.putRoom(kRoom, "周会", kSelf);
  rooms.setSfuUrl(sfu_.url());
  controller().openRoomOverlay(kGroup, kRoom, token_);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return connected(); }, 60s));
  calls::RoomPage& p = *page();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return p.titleRow().get_visible(); }, 10s));

  p.tapTitle();
  ASSERT_NE(p.renameEntry(), nullptr);
  p.renameEntry()->set_text("新的周会");
  p.renameConfirm()->clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !controller().renameOverlay; }, 10s));
  EXPECT_EQ(rooms.titleOf(kRoom), "新的周会");
  EXPECT_EQ(p.titleLabel().get_text(), "新的周会");

  p.closeRoomButton().clicked();
  ASSERT_NE(p.closeConfirm(), nullptr);
  uitest::settle();
  uitest::writeSnapshot(*toasts_, "calls/room_page_close", 0xFFFFFFFF);
  p.closeConfirm()->clicked();
  // The server ends the room on the SFU; the page leaves with its hang-up.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] {
        return !controller().roomOverlay && !controller().closeRoomOverlay &&
               !service_->requestsTo("v1/live/hang_up").empty();
      },
      20s));
  EXPECT_TRUE(rooms.closed(kRoom));
  EXPECT_EQ(nlohmann::json::parse(service_->requestsTo("v1/live/close")[0].body)["roomId"], kRoom);
}

TEST_F(RoomPageTest, MinimisedOnlyTheCardTakesInput) {
  service_->onJson("POST", "v1/live/join", nullptr, 0, "");
  controller().openRoomOverlay(kGroup, kRoom);
  calls::RoomPage& p = *page();
  uitest::settle();
  testsupport::waitWindowStill(p);
  // Real clicks: which window the display hands a press to is what matters here.
  const auto homeCentre = testsupport::screenCentreOf(*home_);
  ASSERT_TRUE(testsupport::runPointerScript(testsupport::pointerClickScript(homeCentre)));
  EXPECT_EQ(homeClicks_, 0);
  p.minimise();
  uitest::settle();
  EXPECT_TRUE(p.card().get_visible());
  EXPECT_FALSE(p.minimiseButton().is_visible());
  EXPECT_FALSE(p.titleRow().is_visible());
  // Beside the card the window beneath takes the click; on the card the page comes back.
  ASSERT_TRUE(testsupport::runPointerScript(testsupport::pointerClickScript(homeCentre)));
  EXPECT_EQ(homeClicks_, 1);
  EXPECT_TRUE(p.isMinimised());
  ASSERT_TRUE(testsupport::runPointerScript(
      testsupport::pointerClickScript(testsupport::screenCentreOf(p.card()))));
  EXPECT_FALSE(p.isMinimised());
  EXPECT_EQ(homeClicks_, 1);
}

TEST_F(RoomPageTest, CallingModeNamesTheRoomByTheCallMessage) {
  standin::SendStandin send(*service_);
  controller().showRoom(
      {.chatId = kGroup, .userIds = {"20001", "20002"}, .isCalling = true, .roomId = ""});
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return !service_->requestsTo("v1/live/room-info").empty(); }, 20s));
  ASSERT_EQ(send.requests().size(), 1u);
  const proto::MsgSendRequest& sent = send.requests()[0];
  EXPECT_EQ(sent.chatid(), kGroup);
  EXPECT_EQ(sent.contenttype(), proto::CONTENT_TYPE_LIVE_AUDIO);
  EXPECT_EQ(sent.content().liveinviteuserids_size(), 2);
  EXPECT_EQ(nlohmann::json::parse(service_->requestsTo("v1/live/room-info")[0].body)["roomId"],
            sent.msgid());
  EXPECT_TRUE(service_->requestsTo("v1/live/join").empty());
  // The send answer's token joins the room the call message names.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return connected(); }, 60s));
  const nlohmann::json joined = sfu_.control({{"cmd", "state"}, {"room", sent.msgid()}});
  EXPECT_EQ(joined["room"]["name"], sent.msgid());
  EXPECT_EQ(joined["participants"].size(), 1u) << joined.dump();
}

}  // namespace
