#include "core/lifecycle/window_events.h"

#include "core/channels/platform_channel.h"
#include "engine/method_channel.h"

namespace core {

namespace {
constexpr char kOnEvent[] = "onEvent";
constexpr char kEventNameKey[] = "eventName";
}  // namespace

WindowEvents& WindowEvents::instance() {
  static auto* events = [] {
    auto* e = new WindowEvents;  // lives for the process, like the window
    if (auto messenger = platformMessenger()) e->attach(std::move(messenger));
    return e;
  }();
  return *events;
}

WindowEvents::WindowEvents() = default;
WindowEvents::~WindowEvents() = default;

void WindowEvents::attach(std::shared_ptr<engine::Messenger> messenger) {
  channel_.reset();
  if (!messenger) return;
  channel_ = std::make_unique<engine::MethodChannel>(std::move(messenger), kWindowManagerChannel,
                                                     engine::Side::App);
  // The channel removes the handler when it goes, so the handler never outlives this object.
  channel_->setMethodCallHandler(
      [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> responder) {
        if (call.method != kOnEvent) {
          responder->notImplemented();
          return;
        }
        responder->success();
        const engine::Value& name = call.arguments[kEventNameKey];
        if (name.isString()) dispatch(name.asString());
      });
}

void WindowEvents::detach() { channel_.reset(); }

Subscription WindowEvents::listen(std::function<void(const std::string&)> fn) {
  return listeners_->add(std::move(fn));
}

void WindowEvents::dispatch(const std::string& eventName) {
  listeners_->notify(std::make_shared<const std::string>(eventName));
}

}  // namespace core
