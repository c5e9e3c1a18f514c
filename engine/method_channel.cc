#include "engine/method_channel.h"

#include <glib.h>

namespace engine {

namespace {

// Runs `fn` on the default main context in a later turn; safe from any thread.
void post(std::function<void()> fn) {
  auto* boxed = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

Side other(Side s) { return s == Side::App ? Side::Platform : Side::App; }

}  // namespace

Responder::Responder(ResultCallback onResult) : onResult_(std::move(onResult)) {}

Responder::~Responder() {
  if (!answered()) {
    answer(MethodResult::failure(kErrorNoReply, "the handler did not answer the call"));
  }
}

void Responder::success(Value value) { answer(MethodResult::success(std::move(value))); }

void Responder::error(std::string code, std::string message, Value details) {
  answer(MethodResult::failure(std::move(code), std::move(message), std::move(details)));
}

void Responder::notImplemented() {
  answer(MethodResult::failure(kErrorNotImplemented, "method not implemented"));
}

bool Responder::answered() const {
  std::lock_guard lock(mutex_);
  return answered_;
}

void Responder::answer(MethodResult result) {
  ResultCallback cb;
  {
    std::lock_guard lock(mutex_);
    if (answered_) return;
    answered_ = true;
    cb = std::move(onResult_);
  }
  if (!cb) return;
  post([cb = std::move(cb), result = std::move(result)]() mutable { cb(std::move(result)); });
}

std::shared_ptr<Messenger> Messenger::create() {
  return std::shared_ptr<Messenger>(new Messenger());
}

void Messenger::setHandler(Side side, const std::string& channel, MethodCallHandler handler) {
  auto key = std::make_pair(side, channel);
  if (handler) {
    handlers_[key] = std::make_shared<MethodCallHandler>(std::move(handler));
  } else {
    handlers_.erase(key);
  }
}

bool Messenger::hasHandler(Side side, const std::string& channel) const {
  return handlers_.count({side, channel}) > 0;
}

void Messenger::invoke(Side from, const std::string& channel, MethodCall call,
                       ResultCallback onResult) {
  post([self = shared_from_this(), to = other(from), channel, call = std::move(call),
        onResult = std::move(onResult)]() mutable {
    self->deliver(to, channel, std::move(call), std::move(onResult));
  });
}

void Messenger::deliver(Side to, const std::string& channel, MethodCall call,
                        ResultCallback onResult) {
  auto responder = std::make_shared<Responder>(std::move(onResult));
  auto it = handlers_.find({to, channel});
  if (it == handlers_.end()) {
    responder->answer(
        MethodResult::failure(kErrorNotImplemented, "no handler on channel \"" + channel + "\""));
    return;
  }
  // Hold the handler itself, so it may replace or remove itself while it runs.
  std::shared_ptr<MethodCallHandler> handler = it->second;
  try {
    (*handler)(call, responder);
  } catch (const std::exception& e) {
    responder->error("error", e.what());
  }
}

MethodChannel::MethodChannel(std::shared_ptr<Messenger> messenger, std::string name, Side side)
    : messenger_(std::move(messenger)), name_(std::move(name)), side_(side) {}

MethodChannel::~MethodChannel() {
  if (ownsHandler_) messenger_->setHandler(side_, name_, nullptr);
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  ownsHandler_ = static_cast<bool>(handler);
  messenger_->setHandler(side_, name_, std::move(handler));
}

void MethodChannel::invokeMethod(const std::string& method, Value arguments,
                                 ResultCallback onResult) {
  messenger_->invoke(side_, name_, MethodCall{method, std::move(arguments)}, std::move(onResult));
}

}  // namespace engine
