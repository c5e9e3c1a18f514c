// The group room page when its server fails: a link the server cuts is resumed, a server that
// dies closes the page once reconnecting gives up. The client's own attempts take about 45 s,
// so this has a binary of its own.
#include "tests/features/calls/room_page_env.h"

namespace {

using namespace roomtest;

// The server cuts our link: the client resumes by itself and the page stays in the room.
// Then the server dies: once reconnecting gives up the page hangs up and closes with nothing
// captured, and a room on a server that is up works again.
TEST_F(RoomPageTest, AServerThatDropsIsRejoinedAndOneThatDiesClosesThePage) {
  controller().openRoomOverlay(kGroup, kRoom, token_);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return connected(); }, 60s));
  sfu_.control({{"cmd", "drop"}, {"identity", kSelf}});
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return logged("Attempting to reconnect "); }, 20s));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return connected(); }, 30s));
  EXPECT_TRUE(page());
  EXPECT_TRUE(service_->requestsTo("v1/live/hang_up").empty());

  sfu_.kill();
  const auto since = std::chrono::steady_clock::now();
  // The client's ten attempts take about 45 s.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !controller().roomOverlay; }, 90s));
  std::cout << "closed after "
            << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                                since)
                   .count()
            << " s\n";
  EXPECT_TRUE(logged("Room disconnected: reason => "));
  EXPECT_TRUE(testsupport::runLoopUntil(
      [&] { return service_->requestsTo("v1/live/hang_up").size() == 1u; }, 10s));
  EXPECT_TRUE(toasts_->toastTexts().empty());
  EXPECT_EQ(openStreams(), 0);
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return plugin_->openCaptureDevices() == 0; }, 10s));

  testsupport::FakeSfu again{LIVEKIT_PROTO_PY_DIR, kRoom, "20001:小红"};
  core::Settings s = core::settings();
  s.liveKitUrl = again.url();
  core::setSettings(s);
  controller().openRoomOverlay(kGroup, kRoom, token_);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return connected(); }, 60s));
  page()->hangUpButton().clicked();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !controller().roomOverlay; }, 20s));
  EXPECT_TRUE(testsupport::runLoopUntil(
      [&] { return service_->requestsTo("v1/live/hang_up").size() == 2u; }, 10s));
}

}  // namespace
