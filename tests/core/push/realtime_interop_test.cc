// The realtime link against an independent WebSocket server (python3-websockets), which
// is also killed outright and started again on its port.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/bus/event_bus.h"
#include "core/push/push_records.h"
#include "core/push/realtime_link.h"
#include "core/session/session.h"
#include "tests/core/ws/ws_test_env.h"

namespace {

using namespace std::chrono_literals;
using wstest::WsTest;

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 0xf];
  }
  return out;
}

// The server process; its standard output is read line by line on the main loop.
class PeerServer {
 public:
  PeerServer(int port, const std::string& ackHex) {
    GError* error = nullptr;
    const std::string portText = std::to_string(port);
    process_ =
        g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "/usr/bin/python3", WS_PEER_SERVER,
                         "--port", portText.c_str(), "--ack", ackHex.c_str(), nullptr);
    if (!process_) {
      ADD_FAILURE() << "cannot start the peer server: " << error->message;
      g_clear_error(&error);
      return;
    }
    state_->stream = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
    readNext(state_);
    const bool listening = testsupport::runLoopUntil([&] { return port_ > 0 || state_->ended; });
    if (!listening || port_ == 0) ADD_FAILURE() << "the peer server did not start";
  }
  ~PeerServer() {
    kill();
    g_cancellable_cancel(state_->cancel);
    testsupport::runLoopUntil([&] { return state_->ended; }, std::chrono::seconds(5));
  }

  int port() const { return port_; }
  // SIGKILL: no close frame, no goodbye.
  void kill() {
    if (!process_) return;
    g_subprocess_force_exit(process_);
    g_subprocess_wait(process_, nullptr, nullptr);
    g_clear_object(&process_);
  }
  std::vector<nlohmann::json> frames() const {
    std::vector<nlohmann::json> out;
    for (const auto& line : state_->lines) {
      if (line.rfind("text ", 0) == 0) out.push_back(nlohmann::json::parse(line.substr(5)));
    }
    return out;
  }
  int framesWithCmd(const std::string& cmd) const {
    int n = 0;
    for (const auto& f : frames()) n += f.value("cmd", "") == cmd ? 1 : 0;
    return n;
  }

 private:
  struct State {
    GDataInputStream* stream = nullptr;
    GCancellable* cancel = g_cancellable_new();
    std::vector<std::string> lines;
    bool ended = false;
    std::function<void(const std::string&)> onLine;
    ~State() {
      g_clear_object(&stream);
      g_clear_object(&cancel);
    }
  };

  static void readNext(std::shared_ptr<State> state) {
    g_data_input_stream_read_line_async(
        state->stream, G_PRIORITY_DEFAULT, state->cancel,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<State>> box(static_cast<std::shared_ptr<State>*>(data));
          char* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source),
                                                                 result, nullptr, nullptr);
          auto& s = **box;
          if (!line) {
            s.ended = true;
            return;
          }
          s.lines.emplace_back(line);
          g_free(line);
          if (s.onLine) s.onLine(s.lines.back());
          readNext(*box);
        },
        new std::shared_ptr<State>(state));
  }

  GSubprocess* process_ = nullptr;
  std::shared_ptr<State> state_ = [this] {
    auto s = std::make_shared<State>();
    s->onLine = [this](const std::string& line) {
      if (line.rfind("port ", 0) == 0) port_ = std::stoi(line.substr(5));
    };
    return s;
  }();
  int port_ = 0;
};

class RealtimeInteropTest : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    core::sessionToken = "token-1";
    core::sessionGeneration = 3;
    core::currentUser.Clear();
    core::currentUser.set_userid("u-1");
    core::platformName = "linux";
    core::deviceIdValue() = "device-1";
    sub_ = core::eventBus().on<core::WSMessage>([this](const core::WSMessage& m) {
      proto::PushMessage pushed;
      m.data().UnpackTo(&pushed);
      received_.push_back(pushed.msgid());
    });
  }
  void TearDown() override {
    core::sessionToken.clear();
    core::currentUser.Clear();
    core::deviceIdValue().clear();
  }

  std::vector<std::string> received_;
  core::Subscription sub_;
};

TEST_F(RealtimeInteropTest, LoginHeartbeatPushAndAKilledServer) {
  const std::string ack = hex(wstest::commandFrame("heartbeat_ack"));
  auto peer = std::make_unique<PeerServer>(0, ack);
  ASSERT_GT(peer->port(), 0);
  const int port = peer->port();
  url_ = "ws://127.0.0.1:" + std::to_string(port) + "/ws";

  core::startRealtimeLink(*link_);
  ASSERT_TRUE(waitLinked());
  ASSERT_TRUE(waitUntil([&] { return peer->framesWithCmd("heartbeat") == 1; }));
  const auto login = peer->frames().at(0);
  EXPECT_EQ(login["cmd"], "login");
  EXPECT_EQ(login["data"], (nlohmann::json{{"userId", "u-1"},
                                           {"token", "token-1"},
                                           {"platform", "linux"},
                                           {"deviceId", "device-1"}}));
  // The server's answer to the heartbeat keeps the link past the timeout.
  ASSERT_TRUE(waitUntil([&] { return logCount("wsMessage.header.cmd: heartbeat_ack") == 1; }));
  clock_.advance(25s);
  EXPECT_TRUE(link_->isConnected());
  EXPECT_EQ(logCount("心跳超时: "), 0);

  // A pushed chat message travels through the dispatcher to a bus subscriber.
  proto::PushMessage pushed;
  pushed.set_msgid("m-42");
  proto::WSMessage frame;
  frame.mutable_header()->set_cmd("push_message");
  frame.mutable_data()->PackFrom(pushed);
  link_->sendCommand(
      "inputInfo",
      {{"chatId", "c1"}, {"input", hex(frame.SerializeAsString())}, {"deviceId", "device-1"}});
  ASSERT_TRUE(waitUntil([&] { return received_.size() == 1; }));
  EXPECT_EQ(received_[0], "m-42");

  // Killed: the link notices, backs off 1 s, then 4 s after a refused attempt.
  peer->kill();
  ASSERT_TRUE(waitUntil([&] { return link_->reconnectAttempts() == 1; }));
  clock_.advance(1s);
  ASSERT_TRUE(waitUntil([&] { return link_->reconnectAttempts() == 3 && !link_->connecting(); }));
  EXPECT_GE(logCount("WS连接失败 socket error: "), 1);

  peer = std::make_unique<PeerServer>(port, ack);
  ASSERT_EQ(peer->port(), port);
  const int calls = connectCalls();
  clock_.advance(3999ms);
  EXPECT_EQ(connectCalls(), calls);
  clock_.advance(1ms);
  ASSERT_TRUE(waitLinked());
  ASSERT_TRUE(waitUntil([&] { return peer->framesWithCmd("login") == 1; }));
  EXPECT_EQ(link_->reconnectAttempts(), 0);
}

}  // namespace
