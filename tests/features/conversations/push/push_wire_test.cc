// The road of a push end to end: the stand-in service sends the frames over its WebSocket,
// the realtime link hands them to the dispatcher, the bus to the hub. Also frames made by a
// second, independent encoder (python3-protobuf), which must decode and act the same.
#include <glib.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "app/neighbours/bot_boards.h"
#include "core/async/manual_clock.h"
#include "core/lifecycle/app_lifecycle.h"
#include "core/lifecycle/window_events.h"
#include "core/proto/any_util.h"
#include "core/push/ws_push_dispatcher.h"
#include "core/ws/websocket_service.h"
#include "features/conversations/message_preview.h"
#include "features/conversations/risk_warning.h"
#include "tests/core/ws/ws_test_env.h"
#include "tests/features/conversations/push/push_env.h"
#include "tests/support/python_fixtures.h"

namespace {

using namespace pushtest;
namespace pushes = standin::pushes;

class PushWireTest : public PushTest {
 protected:
  void SetUp() override {
    PushTest::SetUp();
    loadRows({listed("g-1", proto::CT_GROUP, "读书会"), listed("u-bob", proto::CT_P2P, "鲍勃"),
              listed("b-9", proto::CT_BOT, "天气机器人")});
    list();  // the hub listens from now on
    core::WebSocketService::Options options;
    options.network = network_;
    options.lifecycle = &lifecycle_;
    options.epochMillis = [] { return std::int64_t{0}; };
    const std::string url = service_.websocketUrl();
    options.resolveUrl = [url] { return wstest::fixedUrl(url); };
    link_ = std::make_unique<core::WebSocketService>(options);
    link_->onAfterConnect = [] { return wstest::noLogin(); };
    const std::int64_t generation = core::sessionGeneration;
    link_->onMessage = [generation](const core::WsFrame& f) { core::onWsMessage(generation, f); };
    auto run = core::launch(link_->connect());
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return run.done(); }));
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return service_.openWebSockets() == 1; }));
  }

  void TearDown() override {
    link_->stopManually();
    testsupport::drainLoop();
    link_.reset();
    PushTest::TearDown();
  }

  bool until(const std::function<bool()>& done) { return testsupport::runLoopUntil(done); }

  core::ScopedManualClock clock_;
  std::shared_ptr<wstest::FakeNetwork> network_ = std::make_shared<wstest::FakeNetwork>();
  core::WindowEvents window_;
  core::AppLifecycle lifecycle_{window_};
  std::unique_ptr<core::WebSocketService> link_;
};

TEST_F(PushWireTest, PushedMessagesOfEveryContentTypeReachRowsAndLists) {
  open("u-bob");
  for (int type = 1; type <= 14; ++type) {
    SCOPED_TRACE(type);
    auto m = message("m" + std::to_string(type), "g-1", proto::CT_GROUP, "u-ann", "安妮",
                     "第" + std::to_string(type) + "条", type);
    m.contentType = static_cast<proto::ContentType>(type);
    service_.pushBinary(pushes::messageFrame(m));
    ASSERT_TRUE(until([&] { return added_.size() == static_cast<std::size_t>(type); }));
    const proto::Content content = pushes::sampleContent(m.contentType, m.text);
    EXPECT_EQ(row("g-1")->conversationContent,
              "安妮: " + conversations::messagePreview(m.contentType, content,
                                                       conversations::PreviewSource::push));
    EXPECT_EQ(added_.back().item.contentType, m.contentType);
    EXPECT_EQ(added_.back().item.sequence, type);
  }
  EXPECT_EQ(row("g-1")->unreadCount, 14);
  EXPECT_EQ(order().front(), "g-1");
  EXPECT_EQ(standbyEvents_, 0);

  // The open chat: no count, the list stands by, the server's mark is dismissed.
  service_.pushBinary(pushes::messageFrame(message("m15", kMe, proto::CT_P2P, "u-bob", "鲍勃")));
  ASSERT_TRUE(until([&] { return added_.size() == 15u && standbyEvents_ == 1; }));
  EXPECT_EQ(order().front(), "u-bob");
  EXPECT_EQ(row("u-bob")->unreadCount, 0);
  EXPECT_TRUE(until([&] { return dismissRequests() == 1; }));
}

TEST_F(PushWireTest, EveryOtherCommandReachesItsHandler) {
  open("g-1");
  auto edited = message("m1", "g-1", proto::CT_GROUP, "u-ann", "安妮", "改后");
  service_.pushBinary(pushes::editFrame(edited));
  service_.pushBinary(pushes::blockedFrame("m2", "g-1"));
  service_.pushBinary(pushes::streamFrame("m3", "b-9", "续写"));
  service_.pushBinary(
      pushes::botBoardFrame(pushes::botBoard("bot-a", "g-1", proto::CT_GROUP, "A")));
  service_.pushBinary(
      pushes::botBoardFrame(pushes::botBoard("bot-b", "g-1", proto::CT_GROUP, "B")));
  service_.pushBinary(pushes::botBoardFrame(pushes::botBoard("bot-a", "g-1", proto::CT_GROUP, "")));
  service_.pushBinary(pushes::riskWarningFrame("g-1", proto::CT_GROUP, "谨防诈骗"));
  service_.pushBinary(pushes::chatNameFrame("g-1", proto::CT_GROUP, "新名字"));
  service_.pushBinary(pushes::chatAvatarFrame("u-bob", proto::CT_P2P, "https://cdn.invalid/b.png"));
  service_.pushBinary(
      pushes::liveFrame("live_video_user_cancel", "room-1", "u-bob", proto::CT_P2P));
  const int lists = listRequests();
  service_.pushBinary(pushes::commandFrame("agree_invite_apply"));

  ASSERT_TRUE(until([&] { return !banners_.empty(); }));
  ASSERT_EQ(edits_.size(), 1u);
  EXPECT_EQ(edits_[0].msgId, "m1");
  EXPECT_EQ(edits_[0].chatId, "g-1");
  EXPECT_EQ(edits_[0].content.text(), "改后");
  EXPECT_EQ(removed_, std::vector<std::string>{"g-1/m2"});
  EXPECT_EQ(chunks_, std::vector<std::string>{"b-9/m3/续写"});
  const auto& boards = container_->get(app::botBoardProvider, "g-1")->get().boards;
  ASSERT_EQ(boards.size(), 1u);
  EXPECT_EQ(boards[0].botid(), "bot-b");
  EXPECT_EQ(container_->get(conversations::riskWarningProvider)->state().warnings.at("g-1"),
            "谨防诈骗");
  EXPECT_EQ(row("g-1")->conversationName, "新名字");
  EXPECT_EQ(row("u-bob")->avatarUrl, "https://cdn.invalid/b.png");
  EXPECT_EQ(banners_, std::vector<std::string>{"live_video_user_cancel"});
  // The edit and the accepted request each reload the list.
  EXPECT_TRUE(until([&] { return listRequests() >= lists + 1 && dismissRequests() == 1; }));
}

std::map<std::string, std::string> pythonFrames() {
  return testsupport::pythonFixtures(MAKE_PUSH_SCRIPT, PUSH_PYTHON_DIR);
}

TEST_F(PushWireTest, PushesOfAnIndependentEncoderDecodeAndActTheSame) {
  noticeAllOn();
  auto mention = message("py-1", "g-1", proto::CT_GROUP, "u-ann", "安妮", "@我 看这里", 41);
  mention.at = {kMe};
  auto text = message("py-2", kMe, proto::CT_P2P, "u-bob", "鲍勃", "晚上好", 7);
  auto call = message("py-3", kMe, proto::CT_P2P, "u-bob", "鲍勃", "", 8);
  call.contentType = proto::CONTENT_TYPE_LIVE_AUDIO;
  call.inviteUserIds = {kMe};
  auto recall = mention;
  recall.text.clear();
  recall.at.clear();
  recall.isRecall = 1700000000;
  // What the client's own builder makes of the same messages.
  const std::map<std::string, pushes::PushedMessage> expected = {{"group_mention", mention},
                                                                 {"p2p_text", text},
                                                                 {"voice_call", call},
                                                                 {"group_recall", recall}};

  const auto frames = pythonFrames();
  ASSERT_EQ(frames.size(), expected.size());
  for (const auto& [name, bytes] : frames) {
    SCOPED_TRACE(name);
    proto::WSMessage frame;
    ASSERT_TRUE(frame.ParseFromString(bytes));
    EXPECT_EQ(frame.header().cmd(), "push_message");
    const auto decoded = core::unpackAnyAs<proto::PushMessage>(frame.data());
    proto::PushMessage ours = pushes::pushMessage(expected.at(name));
    ours.set_sendtime(0);  // the python frames leave the time out
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equivalent(decoded, ours))
        << decoded.DebugString() << "\nvs\n"
        << ours.DebugString();
  }

  service_.pushBinary(frames.at("group_mention"));
  ASSERT_TRUE(until([&] { return added_.size() == 1u; }));
  EXPECT_EQ(row("g-1")->conversationContent, "安妮: @我 看这里");
  EXPECT_EQ(row("g-1")->isAt, 1);
  EXPECT_EQ(row("g-1")->unreadCount, 1);

  service_.pushBinary(frames.at("p2p_text"));
  ASSERT_TRUE(until([&] { return added_.size() == 2u; }));
  EXPECT_EQ(order().front(), "u-bob");
  EXPECT_EQ(row("u-bob")->conversationContent, "晚上好");

  service_.pushBinary(frames.at("voice_call"));
  ASSERT_TRUE(until([&] { return invites_.size() == 1u; }));
  EXPECT_EQ(invites_[0].msgId, "py-3");
  EXPECT_EQ(invites_[0].chatId, "u-bob");
  EXPECT_EQ(row("u-bob")->conversationContent, "语音通话消息");

  service_.pushBinary(frames.at("group_recall"));
  ASSERT_TRUE(until([&] { return recalls_.size() == 1u; }));
  EXPECT_EQ(recalls_[0], "g-1/py-1/1700000000");
  EXPECT_EQ(row("g-1")->isAt, 0);
  EXPECT_TRUE(plays_.size() >= 1u);
}

// Pushes missed while the link was down reach no row; the list reloads once after each
// reconnect, so every row's unread count and preview are the server's again.
TEST_F(PushWireTest, AfterEachReconnectTheRowsShowTheServersUnreadCounts) {
  constexpr int kDrops = 50;
  open("u-bob");
  const std::size_t loadsBefore = listRequests();
  for (int drop = 1; drop <= kDrops; ++drop) {
    SCOPED_TRACE(drop);
    service_.closeWebSockets(1001);
    ASSERT_TRUE(until([&] { return link_->reconnectAttempts() == 1; }));
    auto group = listed("g-1", proto::CT_GROUP, "读书会", 3 * drop);
    group.set_conversationcontent("错过的消息 " + std::to_string(drop));
    serveRows({group, listed("u-bob", proto::CT_P2P, "鲍勃"),
               listed("b-9", proto::CT_BOT, "天气机器人", drop)});
    clock_.advance(std::chrono::seconds(1));  // the first back-off
    ASSERT_TRUE(until([&] { return link_->isConnected() && !link_->connecting(); }));
    ASSERT_TRUE(until([&] {
      return row("g-1") && row("g-1")->unreadCount == 3 * drop && row("b-9")->unreadCount == drop;
    }));
    EXPECT_EQ(row("g-1")->conversationContent, "错过的消息 " + std::to_string(drop));
  }
  testsupport::drainLoop();
  EXPECT_EQ(listRequests(), loadsBefore + kDrops);
}

}  // namespace
