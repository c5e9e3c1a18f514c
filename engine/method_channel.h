// Named, asynchronous, in-process method channels between the application and the
// native plugins. Every call completes exactly once, in a later main-loop turn: with a
// value, with an error {code, message}, with "not_implemented" when nobody handles the
// channel, or with "no_reply" when the handler dropped the call unanswered.
// Channels work both ways: each side (platform, app) may install one handler per channel.
// Calls are made on the main thread; a Responder may be answered from any thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "engine/value.h"

namespace engine {

inline constexpr const char* kErrorNotImplemented = "not_implemented";
inline constexpr const char* kErrorNoReply = "no_reply";

struct MethodError {
  std::string code;
  std::string message;
  Value details;
};

class MethodResult {
 public:
  static MethodResult success(Value value = {}) { return MethodResult(std::move(value)); }
  static MethodResult failure(std::string code, std::string message, Value details = {}) {
    MethodResult r;
    r.ok_ = false;
    r.error_ = {std::move(code), std::move(message), std::move(details)};
    return r;
  }
  bool ok() const { return ok_; }
  const Value& value() const { return value_; }
  // The value moved out (a picture's bytes are not copied on their way to the caller).
  Value takeValue() { return std::move(value_); }
  const MethodError& error() const { return error_; }

 private:
  MethodResult() = default;
  explicit MethodResult(Value v) : value_(std::move(v)) {}
  bool ok_ = true;
  Value value_;
  MethodError error_;
};

struct MethodCall {
  std::string method;
  Value arguments;
};

// Given the result to keep: a handler may move it on.
using ResultCallback = std::function<void(MethodResult)>;

// The one-shot answer to a call. Later answers after the first are ignored.
class Responder {
 public:
  explicit Responder(ResultCallback onResult);
  ~Responder();
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  void success(Value value = {});
  void error(std::string code, std::string message, Value details = {});
  void notImplemented();
  void answer(MethodResult result);
  bool answered() const;

 private:
  mutable std::mutex mutex_;
  ResultCallback onResult_;
  bool answered_ = false;
};

using MethodCallHandler = std::function<void(const MethodCall&, std::shared_ptr<Responder>)>;

enum class Side { Platform, App };

// Routes calls between the two sides; one per engine view.
class Messenger : public std::enable_shared_from_this<Messenger> {
 public:
  static std::shared_ptr<Messenger> create();

  // Installs the handler that `side` offers on `channel`; an empty handler removes it.
  void setHandler(Side side, const std::string& channel, MethodCallHandler handler);
  bool hasHandler(Side side, const std::string& channel) const;

  // Delivers `call` from side `from` to the other side's handler in a later loop turn.
  void invoke(Side from, const std::string& channel, MethodCall call, ResultCallback onResult);

 private:
  Messenger() = default;
  void deliver(Side to, const std::string& channel, MethodCall call, ResultCallback onResult);

  std::map<std::pair<Side, std::string>, std::shared_ptr<MethodCallHandler>> handlers_;
};

// One side's end of a named channel. Destroying it removes the handler it installed.
class MethodChannel {
 public:
  MethodChannel(std::shared_ptr<Messenger> messenger, std::string name, Side side = Side::App);
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const std::string& name() const { return name_; }
  Side side() const { return side_; }

  void setMethodCallHandler(MethodCallHandler handler);
  void invokeMethod(const std::string& method, Value arguments = {}, ResultCallback onResult = {});

 private:
  std::shared_ptr<Messenger> messenger_;
  std::string name_;
  Side side_;
  bool ownsHandler_ = false;
};

}  // namespace engine
