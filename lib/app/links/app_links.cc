#include "app/links/app_links.h"

#include <memory>
#include <utility>
#include <vector>

#include "core/channels/platform_channel.h"
#include "core/log/log.h"
#include "core/text/utf8.h"

namespace app {

namespace {

class IncomingLinks final : public core::detail::Disconnectable,
                            public std::enable_shared_from_this<IncomingLinks> {
 public:
  using Listener = std::function<void(const std::string&)>;

  core::Subscription add(Listener fn) {
    const std::uint64_t id = nextId_++;
    listeners_.push_back({id, std::make_shared<Listener>(std::move(fn))});
    return core::Subscription(weak_from_this(), id);
  }

  void disconnect(std::uint64_t id) override {
    std::erase_if(listeners_, [id](const Entry& e) { return e.id == id; });
  }

  // The start link: to the oldest listener still there, else kept for the next one.
  void deliverStart(const std::string& uri) {
    if (listeners_.empty()) {
      pendingStart_ = uri;
      return;
    }
    call(listeners_.front().fn, uri);
  }

  void deliverToAll(const std::string& uri) {
    // A listener may unsubscribe others while we go; hold what we call.
    std::vector<std::shared_ptr<Listener>> targets;
    for (const auto& e : listeners_) targets.push_back(e.fn);
    for (const auto& fn : targets) call(fn, uri);
  }

  // Called once a new listener is added: the start link that nobody heard yet.
  void flushPending() {
    if (pendingStart_.empty()) return;
    deliverStart(std::exchange(pendingStart_, std::string()));
  }

  bool started = false;
  std::unique_ptr<engine::MethodChannel> channel;

 private:
  struct Entry {
    std::uint64_t id;
    std::shared_ptr<Listener> fn;
  };

  static void call(const std::shared_ptr<Listener>& fn, const std::string& uri) {
    try {
      (*fn)(uri);
    } catch (const std::exception& e) {
      core::appLog(std::string("incoming link listener failed: ") + e.what());
    }
  }

  std::vector<Entry> listeners_;
  std::uint64_t nextId_ = 1;
  std::string pendingStart_;
};

std::shared_ptr<IncomingLinks>& incoming() {
  static std::shared_ptr<IncomingLinks> links = std::make_shared<IncomingLinks>();
  return links;
}

core::Task<void> fetchStartLink(std::weak_ptr<IncomingLinks> weak) {
  std::string channel = kAppLinksChannel;
  std::string method = "getInitialLink";
  engine::Value link;
  try {
    link = co_await core::invokePlatform(channel, method);
  } catch (const std::exception& e) {
    core::appLog(std::string("no start link: ") + e.what());
    co_return;
  }
  auto links = weak.lock();
  // A link from the command line or another program is bytes like any other input.
  if (links && link.isString() && !link.asString().empty()) {
    links->deliverStart(core::validText(link.asString()));
  }
}

void start(IncomingLinks& links) {
  links.started = true;
  auto messenger = core::platformMessenger();
  if (!messenger) return;
  links.channel =
      std::make_unique<engine::MethodChannel>(messenger, kAppLinksChannel, engine::Side::App);
  std::weak_ptr<IncomingLinks> weak = links.weak_from_this();
  links.channel->setMethodCallHandler(
      [weak](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
        auto self = weak.lock();
        if (call.method != "onLink" || !self) {
          r->notImplemented();
          return;
        }
        const std::string uri = core::validText(call.arguments["uri"].asString());
        if (!uri.empty()) self->deliverToAll(uri);
        r->success();
      });
  fetchStartLink(weak).detach();
}

}  // namespace

core::Subscription watchIncomingLinks(std::function<void(const std::string& uri)> fn) {
  auto links = incoming();
  core::Subscription sub = links->add(std::move(fn));
  if (!links->started) start(*links);
  links->flushPending();
  return sub;
}

void resetIncomingLinks() { incoming() = std::make_shared<IncomingLinks>(); }

}  // namespace app
