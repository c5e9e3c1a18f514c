/*
 * Wires a WebSocketService to a fixed URL and forwards its frames to the push dispatcher, counting
 * them on the way. The service gets an always-online network unless the caller passes one. Its
 * callbacks run on the main loop that connect() and the destructor drive.
 */
#include "tests/support/realtime_fixture.h"

#include <unistd.h>

#include <fstream>
#include <utility>

#include "core/async/launch.h"
#include "core/push/ws_push_dispatcher.h"
#include "core/session/session.h"
#include "core/ws/network_state.h"
#include "tests/support/loop.h"

namespace testsupport {

namespace {

class OnlineNetwork final : public core::NetworkState {
 public:
  core::Task<core::ConnectionKinds> check() override { co_return core::ConnectionKinds{"wifi"}; }
  core::Subscription watch(std::function<void(const core::ConnectionKinds&)>) override {
    return {};
  }
};

core::Task<void> noLogin() { co_return; }
core::Task<std::string> fixedUrl(std::string url) { co_return url; }

}  // namespace

RealtimeClient::RealtimeClient(std::string url, std::shared_ptr<core::NetworkState> network) {
  core::WebSocketService::Options options;
  options.network = network ? std::move(network) : std::make_shared<OnlineNetwork>();
  options.lifecycle = &lifecycle_;
  options.epochMillis = [] { return std::int64_t{0}; };  // no jitter: reconnect delays repeat
  options.resolveUrl = [url = std::move(url)] { return fixedUrl(url); };
  link_ = std::make_unique<core::WebSocketService>(options);
  link_->onAfterConnect = [] { return noLogin(); };
  // Copied once, so frames that arrive after a session change still carry the generation this
  // client was made under.
  const std::int64_t generation = core::sessionGeneration;
  link_->onMessage = [this, generation](const core::WsFrame& frame) {
    ++frames_;
    core::onWsMessage(generation, frame);
  };
}

RealtimeClient::~RealtimeClient() {
  // The first drain runs what the stop queued while the link still exists, the second what its
  // destruction queued.
  link_->stopManually();
  drainLoop();
  link_.reset();
  drainLoop();
}

// The timeout applies to each of the two waits, so a call can take up to twice as long.
bool RealtimeClient::connect(std::chrono::milliseconds timeout) {
  auto run = core::launch(link_->connect());
  if (!runLoopUntil([&] { return run.done(); }, timeout)) return false;
  return runLoopUntil([&] { return linked(); }, timeout);
}

bool RealtimeClient::linked() const { return link_->isConnected() && !link_->connecting(); }

long residentKb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  // statm counts pages: with 4096-byte pages, 250 resident pages give 1000. An unreadable file
  // gives 0.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace testsupport
