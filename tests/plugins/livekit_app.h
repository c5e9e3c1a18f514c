// The application's end of the "livekit" channel for the LiveKit client's tests, with a
// fake SFU (one virtual participant) of its own: calls, recorded events, stand-in tokens;
// and, after each test, no log line of the process may hold a token.
// LIVEKIT_PROTO_PY_DIR names the protocol's Python modules for the fake SFU.
#pragma once

#include <glib.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/method_channel.h"
#include "plugins/livekit/livekit_plugin.h"
#include "tests/plugins/plugin_test_util.h"
#include "tests/support/fake_sfu_process.h"
#include "tests/support/standin_livekit.h"

namespace livekittest {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

inline constexpr const char* kVirtualIdentity = "20001";

// Every log line of the process, whatever its domain, to look for secrets in.
inline std::mutex gLogMutex;
inline std::string gLog;

inline GLogWriterOutput keepLog(GLogLevelFlags level, const GLogField* fields, gsize n, gpointer) {
  {
    std::lock_guard<std::mutex> lock(gLogMutex);
    for (gsize i = 0; i < n; ++i) {
      if (g_strcmp0(fields[i].key, "MESSAGE") == 0 && fields[i].length < 0) {
        gLog += static_cast<const char*>(fields[i].value);
        gLog += "\n";
      }
    }
  }
  if (level & (G_LOG_LEVEL_DEBUG | G_LOG_LEVEL_INFO)) return G_LOG_WRITER_HANDLED;
  return g_log_writer_default(level, fields, n, nullptr);
}

inline std::string logText() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  return gLog;
}

class LiveKitFixture : public ::testing::Test {
 protected:
  explicit LiveKitFixture(std::string room) : room_(std::move(room)) {}
  static void SetUpTestSuite() {
    // GLib takes one writer per process, whatever the number of suites.
    static const bool installed = (g_log_set_writer_func(keepLog, nullptr, nullptr), true);
    (void)installed;
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  }

  void SetUp() override {
    channel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          events_.push_back(call.arguments);
          r->success();
        });
    plugintest::value(channel_, "configure",
                      ValueMap{{"mediaCaptureSource", "test"},
                               {"audioOutput", "none"},
                               {"iceLocalAddresses", ValueList{"127.0.0.1"}}});
  }

  void TearDown() override {
    plugin_.reset();
    testsupport::drainLoop();
    // The token rides in the signalling URL: no log line of ours or of a library holds it.
    const std::string log = logText();
    for (const std::string& token : tokens_) {
      EXPECT_EQ(log.find(token), std::string::npos);
      EXPECT_EQ(log.find(token.substr(token.rfind('.') + 1)), std::string::npos);
    }
    EXPECT_EQ(log.find("access_token="), std::string::npos);
  }

  std::string token(const std::string& identity, const std::string& name,
                    const std::string& secret = "") {
    standin::LiveKitKeys keys = standin::liveKitKeys();
    if (!secret.empty()) keys.apiSecret = secret;
    std::string t = standin::mintLiveKitToken(
        {identity, name, room_, "", name, std::chrono::minutes(10)}, keys);
    tokens_.push_back(t);
    return t;
  }

  engine::MethodResult connect(const std::string& identity, const std::string& name,
                               ValueMap fastConnect = {}, const std::string& secret = "") {
    return plugintest::call(
        channel_, "connect",
        ValueMap{{"url", sfu_.url()},
                 {"token", token(identity, name, secret)},
                 {"options",
                  ValueMap{{"autoSubscribe", true}, {"adaptiveStream", true}, {"dynacast", true}}},
                 {"fastConnect", std::move(fastConnect)}});
  }
  std::string join(const std::string& identity, const std::string& name, ValueMap fast = {}) {
    engine::MethodResult r = connect(identity, name, std::move(fast));
    EXPECT_TRUE(r.ok()) << r.error().message;
    return r.ok() ? r.value()["roomId"].asString() : "";
  }
  Value call(const std::string& method, ValueMap args) {
    return plugintest::value(channel_, method, Value(std::move(args)));
  }

  // The first event `name` of `room` since `from` that `match` accepts; waits.
  Value waitEvent(const std::string& room, const std::string& name,
                  const std::function<bool(const Value&)>& match = {}, std::size_t from = 0) {
    Value found;
    testsupport::runLoopUntil([&] {
      for (std::size_t i = from; i < events_.size(); ++i) {
        const Value& e = events_[i];
        if (e["roomId"].asString() == room && e["event"].asString() == name &&
            (!match || match(e))) {
          found = e;
          return true;
        }
      }
      return false;
    });
    EXPECT_FALSE(found.isNull()) << "no event " << name;
    return found;
  }
  std::size_t indexOf(const std::string& room, const std::string& name, std::size_t from = 0) {
    for (std::size_t i = from; i < events_.size(); ++i) {
      if (events_[i]["roomId"].asString() == room && events_[i]["event"].asString() == name)
        return i;
    }
    return events_.size();
  }
  template <typename F>
  bool until(F done) {
    return testsupport::runLoopUntil([&] { return bool(done()); });
  }
  static const Value* publication(const Value& participant, const std::string& source) {
    for (const Value& p : participant["publications"].asList()) {
      if (p["source"].asString() == source) return &p;
    }
    return nullptr;
  }

  std::string room_;
  testsupport::FakeSfu sfu_{LIVEKIT_PROTO_PY_DIR, room_, std::string(kVirtualIdentity) + ":小红"};
  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  std::unique_ptr<plugins::LiveKitPlugin> plugin_ =
      std::make_unique<plugins::LiveKitPlugin>(messenger_);
  engine::MethodChannel channel_{messenger_, plugins::kLiveKitChannel};
  std::vector<Value> events_;
  std::vector<std::string> tokens_;
};

}  // namespace livekittest
