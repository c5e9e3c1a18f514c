// A thousand drops of the realtime link (server close, a handshake that hangs, heartbeats
// left unanswered, a half-written frame, a server restart) with text messages pushed while
// it is up and a few sent while it is down. Link timers run on the manual clock; only the
// socket I/O is real. Afterwards the open chat's list holds every message once, in order,
// the previews show the last messages, and the live sockets, timers and subscriptions are
// as many as after the first hundred drops.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/async/manual_clock.h"
#include "core/bus/event_bus.h"
#include "core/ws/websocket_service.h"
#include "core/ws/ws_channel.h"
#include "features/chat/message_list.h"
#include "features/chat/message_paging.h"
#include "tests/features/chat/paging/paging_test_env.h"
#include "tests/features/conversations/push/push_env.h"
#include "tests/support/realtime_fixture.h"
#include "tests/support/standin_messages.h"

namespace {

using namespace std::chrono_literals;
using pushtest::message;
namespace pushes = standin::pushes;

constexpr int kDrops = 1000;
constexpr int kCheckpoint = 100;  // counts after this many drops are the baseline
constexpr std::int64_t kInitialHistory = 10;
constexpr int kMissEvery = 7;      // every 7th drop a message is sent while the link is down
constexpr int kPageSize = 100000;  // a by-sequence answer holds every later message
constexpr int kMaxReconnectSteps = 120;
constexpr char kOpenChat[] = "g-1";

enum class Drop { close, hungHandshake, silentServer, halfFrame, restart, count };

struct LiveCounts {
  int channels = 0;
  int lingering = 0;
  int serverSockets = 0;
  std::size_t timers = 0;
  std::size_t busSubscribers = 0;
  long rssKb = 0;
};

class RealtimeSoakTest : public pushtest::PushTest {
 protected:
  void SetUp() override {
    PushTest::SetUp();
    core::deviceIdValue() = pagingtest::kDeviceId;
    messages_ = std::make_unique<standin::MessagesStandin>(service_);
    messages_->setNumberedHistory(kOpenChat, kInitialHistory);
    messages_->setPageSize(kPageSize);
    for (std::int64_t s = kInitialHistory; s >= 1; --s)
      expected_.push_back("m" + std::to_string(s));
    sequences_[kOpenChat] = kInitialHistory;
    rows_ = {pushtest::listed(kOpenChat, proto::CT_GROUP, "产品组"),
             pushtest::listed("g-2", proto::CT_GROUP, "读书会"),
             pushtest::listed("u-bob", proto::CT_P2P, "鲍勃")};
    loadRows(rows_);
    open(kOpenChat);
    chat::installMessageListSlots();
    container_->get(chat::chatScrollControllerProvider)
        ->set(std::make_shared<pagingtest::FakeScroll>());
    core::blockOn(messageList()->fetchMessagesBySequence(proto::CT_GROUP, kOpenChat, 0));

    ws_ = std::make_unique<standin::StandinService>(0);
    // The same port after every restart.
    client_ = std::make_unique<testsupport::RealtimeClient>(ws_->websocketUrl());
    ASSERT_TRUE(client_->connect());
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return linked(); }));
  }

  void TearDown() override {
    client_.reset();
    ws_.reset();
    testsupport::drainLoop();
    core::deviceIdValue().clear();
    PushTest::TearDown();
  }

  std::shared_ptr<chat::MessageListNotifier> messageList() {
    return container_->get(chat::messageListProvider, std::string(kOpenChat));
  }

  core::WebSocketService& link() { return client_->link(); }
  bool linked() const { return ws_ && client_->linked() && ws_->openWebSockets() == 1; }
  bool down() const { return !client_->link().isConnected(); }

  // Steps the manual clock a second at a time, letting the real sockets answer in between,
  // until the link is up again.
  bool reconnect() {
    for (int step = 0; step < kMaxReconnectSteps; ++step) {
      if (linked()) return true;
      clock_.advance(1s);
      testsupport::runLoopUntil([&] { return linked(); }, 100ms);
    }
    return linked();
  }

  // Leaves the link down by the given fault.
  bool drop(Drop kind) {
    switch (kind) {
      case Drop::close:
        ws_->closeWebSockets(1001);
        return testsupport::runLoopUntil([&] { return down(); });
      case Drop::hungHandshake:
        // Closed, then the next upgrade gets no answer until the 10 s connect timeout.
        ws_->setStallWebSockets(true);
        ws_->closeWebSockets(1000);
        if (!testsupport::runLoopUntil([&] { return down(); })) return false;
        for (int s = 0; s < 12; ++s) {
          clock_.advance(1s);
          testsupport::drainLoop();
        }
        ws_->setStallWebSockets(false);
        return down();
      case Drop::silentServer:
        clock_.advance(30s);  // the heartbeat goes out, no frame comes back
        testsupport::drainLoop();
        clock_.advance(25s);
        return testsupport::runLoopUntil([&] { return down(); });
      case Drop::halfFrame: {
        // A binary frame that announces 256 bytes and stops after ten.
        std::string bytes("\x82\x7e\x01\x00", 4);
        bytes += "0123456789";
        ws_->pushRaw(bytes);
        testsupport::drainLoop();
        clock_.advance(30s);
        testsupport::drainLoop();
        clock_.advance(25s);
        return testsupport::runLoopUntil([&] { return down(); });
      }
      case Drop::restart: {
        const int port = ws_->port();
        ws_.reset();
        if (!testsupport::runLoopUntil([&] { return down(); })) return false;
        clock_.advance(1s);  // one attempt meets a closed port
        testsupport::runLoopUntil([&] { return !link().connecting(); }, 2s);
        ws_ = std::make_unique<standin::StandinService>(port);
        return true;
      }
      case Drop::count:
        break;
    }
    return false;
  }

  void push(const std::string& chatId, proto::ChatType type) {
    const std::int64_t sequence = ++sequences_[chatId];
    const std::string msgId = chatId + "-" + std::to_string(sequence);
    const std::string text = "第" + std::to_string(sequence) + "条";
    auto m = message(chatId == kOpenChat ? "m" + std::to_string(sequence) : msgId, chatId, type,
                     type == proto::CT_GROUP ? "u-ann" : "u-bob",
                     type == proto::CT_GROUP ? "安妮" : "鲍勃", text, sequence);
    if (chatId == kOpenChat) record(m);
    lastText_[chatId] = text;
    serverKeeps(chatId, type == proto::CT_GROUP ? "安妮: " + text : text);
    ws_->pushBinary(pushes::messageFrame(m));
    ++framesPushed_;
  }

  // The list the server answers with after a reconnect holds its latest previews.
  void serverKeeps(const std::string& chatId, const std::string& preview) {
    for (auto& r : rows_) {
      if (r.chatid() == chatId) r.set_conversationcontent(preview);
    }
    serveRows(rows_);
  }

  // A message the server keeps while the link is down: only a later push reveals the gap.
  void miss() {
    const std::int64_t sequence = ++sequences_[kOpenChat];
    auto m = message("m" + std::to_string(sequence), kOpenChat, proto::CT_GROUP, "u-ann", "安妮",
                     "第" + std::to_string(sequence) + "条", sequence);
    record(m);
    serverKeeps(kOpenChat, "安妮: " + m.text);
    ++missed_;
  }

  void record(const pushes::PushedMessage& m) {
    messages_->append(kOpenChat, standin::messageEntry(m.msgId, m.sequence, m.text, "u-ann"));
    expected_.insert(expected_.begin(), m.msgId);
  }

  // Every pushed frame arrived and the open chat's list holds its newest message.
  bool delivered() {
    auto l = messageList();
    return client_->framesReceived() == framesPushed_ && !l->messages().empty() &&
           l->messages().front()->msgId == expected_.front() &&
           l->messages().size() == expected_.size();
  }

  LiveCounts counts() {
    // Released connections finish their close handshake in real time, and the list reload
    // that follows a reconnect ends with its answer.
    testsupport::runLoopUntil([] { return core::WsChannel::lingeringConnections() == 0; });
    testsupport::runLoopUntil([] { return false; }, 300ms);
    return {core::WsChannel::liveChannels(),
            core::WsChannel::lingeringConnections(),
            ws_->openWebSockets(),
            clock_.pendingTimers(),
            core::eventBus().subscriberCount(),
            testsupport::residentKb()};
  }

  core::ScopedManualClock clock_;  // first: outlives the link's timers
  std::vector<proto::ConversationListResponseConversationItem> rows_;
  std::unique_ptr<standin::MessagesStandin> messages_;
  std::unique_ptr<standin::StandinService> ws_;
  std::unique_ptr<testsupport::RealtimeClient> client_;

  std::map<std::string, std::int64_t> sequences_;
  std::map<std::string, std::string> lastText_;
  std::vector<std::string> expected_;  // the open chat's msgIds, newest first
  int framesPushed_ = 0;
  int missed_ = 0;
};

std::ostream& operator<<(std::ostream& out, const LiveCounts& c) {
  return out << "channels " << c.channels << ", lingering connections " << c.lingering
             << ", server sockets " << c.serverSockets << ", pending timers " << c.timers
             << ", bus subscribers " << c.busSubscribers << ", RSS " << c.rssKb << " KiB";
}

TEST_F(RealtimeSoakTest, AThousandDropsLoseNothingAndLeaveNothingBehind) {
  const auto started = std::chrono::steady_clock::now();
  const LiveCounts before = counts();
  LiveCounts baseline;
  int drops = 0;
  for (int i = 0; i < kDrops; ++i) {
    SCOPED_TRACE("drop " + std::to_string(i));
    push(kOpenChat, proto::CT_GROUP);
    push(kOpenChat, proto::CT_GROUP);
    if (i % 2 == 0) {
      push("g-2", proto::CT_GROUP);
    } else {
      push("u-bob", proto::CT_P2P);
    }
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return delivered(); }))
        << client_->framesReceived() << "/" << framesPushed_ << " frames, list "
        << messageList()->messages().size() << "/" << expected_.size();

    const Drop kind = static_cast<Drop>(i % static_cast<int>(Drop::count));
    ASSERT_TRUE(drop(kind)) << static_cast<int>(kind);
    ++drops;
    if (i % kMissEvery == 0) miss();
    ASSERT_TRUE(reconnect()) << static_cast<int>(kind);
    if (drops == kCheckpoint) baseline = counts();
  }
  // The last missed message comes back with the next push.
  push(kOpenChat, proto::CT_GROUP);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return delivered(); }));
  testsupport::drainLoop();
  const LiveCounts after = counts();
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::vector<std::string> listed;
  for (const auto& m : messageList()->messages()) listed.push_back(m->msgId);
  int lost = 0;
  for (const auto& id : expected_) {
    lost += std::find(listed.begin(), listed.end(), id) == listed.end() ? 1 : 0;
  }
  const int duplicated =
      static_cast<int>(listed.size()) + lost - static_cast<int>(expected_.size());
  std::cout << "soak: " << drops << " drops, " << framesPushed_ << " messages pushed, " << missed_
            << " sent while down, open chat list " << listed.size() << " (expected "
            << expected_.size() << "), lost " << lost << ", duplicated " << duplicated << ", "
            << seconds << " s\n"
            << "  at start:        " << before << "\n"
            << "  after " << kCheckpoint << " drops: " << baseline << "\n"
            << "  after " << drops << " drops: " << after << "\n";

  EXPECT_EQ(listed, expected_);  // every message once, newest first by sequence
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(duplicated, 0);
  EXPECT_GE(static_cast<int>(messages_->bySeqRequests().size()), missed_);

  EXPECT_EQ(row(kOpenChat)->conversationContent, "安妮: " + lastText_[kOpenChat]);
  EXPECT_EQ(row("g-2")->conversationContent, "安妮: " + lastText_["g-2"]);
  EXPECT_EQ(row("u-bob")->conversationContent, lastText_["u-bob"]);

  EXPECT_EQ(after.channels, 1);
  EXPECT_EQ(after.lingering, 0);
  EXPECT_EQ(after.serverSockets, 1);
  EXPECT_EQ(after.channels, baseline.channels);
  // Counts that grew with the drops would show a leak; a debounce timer may be in flight.
  EXPECT_LE(after.timers, baseline.timers);
  EXPECT_LE(after.busSubscribers, baseline.busSubscribers);
}

}  // namespace
