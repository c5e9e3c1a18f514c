// A realtime link against the stand-in service, on a manual clock, with a network and a
// window whose state the test sets.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/config/settings.h"
#include "core/lifecycle/app_lifecycle.h"
#include "core/lifecycle/window_events.h"
#include "core/proto/realtime.pb.h"
#include "core/state/listener_list.h"
#include "core/ws/network_state.h"
#include "core/ws/websocket_service.h"
#include "tests/core/async/log_capture.h"
#include "tests/support/loop.h"
#include "tests/support/standin_service.h"

namespace wstest {

using namespace std::chrono_literals;

class FakeNetwork final : public core::NetworkState {
 public:
  core::ConnectionKinds kinds{"wifi"};
  bool failCheck = false;

  core::Task<core::ConnectionKinds> check() override {
    if (failCheck) throw std::runtime_error("network monitor unavailable");
    co_return kinds;
  }
  core::Subscription watch(std::function<void(const core::ConnectionKinds&)> fn) override {
    return listeners_->add(std::move(fn));
  }
  void change(core::ConnectionKinds next) {
    kinds = next;
    listeners_->notify(std::make_shared<const core::ConnectionKinds>(std::move(next)));
  }

 private:
  std::shared_ptr<core::detail::ListenerList<core::ConnectionKinds>> listeners_ =
      std::make_shared<core::detail::ListenerList<core::ConnectionKinds>>();
};

inline core::Task<void> noLogin() { co_return; }
inline core::Task<std::string> fixedUrl(std::string url) { co_return url; }
inline core::Task<std::string> noUrl() {
  throw std::runtime_error("no address");
  co_return "";
}

// A pushed frame with only a command.
inline std::string commandFrame(const std::string& cmd) {
  proto::WSMessage message;
  message.mutable_header()->set_cmd(cmd);
  return message.SerializeAsString();
}

class WsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startService();
    makeLink();
  }

  void startService(int port = 0) {
    service_ = std::make_unique<standin::StandinService>(port);
    core::Settings s = core::settings();
    s.chatApiBase = service_->baseUrl();
    s.websocketUrl = service_->websocketUrl();
    core::setSettings(s);
    core::ApiClient::instance().reloadBases();
    service_->onJson("GET", "v1/misc/configure-distribution",
                     {{"websocketUrl", service_->websocketUrl()}});
    url_ = service_->websocketUrl();
  }

  // realResolver: the address comes from the service's distribution settings over HTTP;
  // otherwise at once, so a connect reaches the handshake before launch() returns.
  void makeLink(bool realResolver = false) {
    core::WebSocketService::Options options;
    options.network = network_;
    options.lifecycle = &lifecycle_;
    options.epochMillis = [this] { return epochMillis_; };
    if (!realResolver) {
      options.resolveUrl = [this] { return failResolve_ ? noUrl() : fixedUrl(url_); };
    }
    link_ = std::make_unique<core::WebSocketService>(options);
    link_->onAfterConnect = [] { return noLogin(); };
    link_->onMessage = [this](const core::WsFrame& f) { frames_.push_back(f); };
    stateSub_ = link_->listenState([this](const std::string& s) { states_.push_back(s); });
  }

  bool connectNow() {
    auto run = core::launch(link_->connect());
    if (!testsupport::runLoopUntil([&] { return run.done(); })) return false;
    return run.get();
  }

  // Until a connect has run to its end and left the link up.
  bool waitLinked() {
    return waitUntil([&] { return link_->isConnected() && !link_->connecting(); });
  }
  bool waitUntil(const std::function<bool()>& done) {
    return testsupport::runLoopUntil(done, std::chrono::seconds(10));
  }
  // Lets socket events that are already on their way arrive.
  void settle() {
    for (int i = 0; i < 20; ++i) testsupport::runLoopUntil([] { return false; }, 5ms);
  }

  int logCount(const std::string& part) const {
    auto lines = log_.lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(part) != std::string::npos;
    }));
  }
  int connectCalls() const { return logCount("执行connect函数"); }

  std::vector<nlohmann::json> clientFrames() const {
    std::vector<nlohmann::json> out;
    for (const auto& t : service_->webSocketTexts()) out.push_back(nlohmann::json::parse(t));
    return out;
  }
  int framesWithCmd(const std::string& cmd) const {
    int n = 0;
    for (const auto& f : clientFrames()) n += f.value("cmd", "") == cmd ? 1 : 0;
    return n;
  }

  core::ScopedManualClock clock_;  // first: outlives every timer below
  testsupport::LogCapture log_;
  std::unique_ptr<standin::StandinService> service_;
  std::string url_;
  bool failResolve_ = false;
  std::shared_ptr<FakeNetwork> network_ = std::make_shared<FakeNetwork>();
  core::WindowEvents window_;
  core::AppLifecycle lifecycle_{window_};
  std::int64_t epochMillis_ = 0;
  std::vector<core::WsFrame> frames_;
  std::vector<std::string> states_;
  core::Subscription stateSub_;
  std::unique_ptr<core::WebSocketService> link_;  // last: goes first
};

}  // namespace wstest
