#include "core/channels/platform_channel.h"

#include "core/async/completer.h"
#include "core/lifecycle/window_events.h"

namespace core {

namespace {
std::shared_ptr<engine::Messenger> gMessenger;
}

void setPlatformMessenger(std::shared_ptr<engine::Messenger> messenger) {
  gMessenger = std::move(messenger);
}

std::shared_ptr<engine::Messenger> platformMessenger() { return gMessenger; }

Task<engine::Value> invokePlatform(std::string channel, std::string method,
                                   engine::Value arguments) {
  if (!gMessenger) throw PlatformError("no_messenger", "the engine is not bound");
  Completer<engine::MethodResult> done;
  Task<engine::MethodResult> answer = done.task();
  gMessenger->invoke(engine::Side::App, channel, engine::MethodCall{method, std::move(arguments)},
                     [done](engine::MethodResult r) { done.complete(std::move(r)); });
  engine::MethodResult result = co_await std::move(answer);
  if (!result.ok()) throw PlatformError(result.error().code, result.error().message);
  co_return result.takeValue();
}

Task<engine::Value> invokeWindowManager(std::string method, engine::Value arguments) {
  return invokePlatform(kWindowManagerChannel, std::move(method), std::move(arguments));
}

PlatformEventHandler::PlatformEventHandler(std::string channel, std::string method,
                                           std::function<void(const engine::Value&)> onEvent)
    : channelName_(std::move(channel)), method_(std::move(method)), onEvent_(std::move(onEvent)) {}

void PlatformEventHandler::attach(const std::shared_ptr<engine::Messenger>& messenger) {
  if (channel_ ? messenger == messenger_.lock() : !messenger) return;
  channel_.reset();
  messenger_ = messenger;
  if (!messenger) return;
  channel_ = std::make_unique<engine::MethodChannel>(messenger, channelName_, engine::Side::App);
  channel_->setMethodCallHandler(
      [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> responder) {
        if (call.method != method_) {
          responder->notImplemented();
          return;
        }
        responder->success();
        onEvent_(call.arguments);
      });
}

}  // namespace core
