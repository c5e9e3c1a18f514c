// The platform side of a method channel for tests of app code without the plugin: records
// every call, answers each method with a fixed value or a function of its arguments, can
// fail a method once, can hold a method's answer until the test releases it, and sends
// events to the application side as the plugin does.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/method_channel.h"

namespace testsupport {

class FakeChannel {
 public:
  FakeChannel(std::shared_ptr<engine::Messenger> messenger, const std::string& name)
      : channel_(std::move(messenger), name, engine::Side::Platform) {
    channel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          calls.push_back(call.method);
          args[call.method] = call.arguments;
          history.emplace_back(call.method, call.arguments);
          if (failing.count(call.method)) {
            failing.erase(call.method);
            r->error("failed", call.method + " failed");
          } else if (held.count(call.method)) {
            waiting.push_back(r);
          } else if (respond.count(call.method)) {
            r->success(respond[call.method](call.arguments));
          } else if (answers.count(call.method)) {
            r->success(answers[call.method]);
          } else {
            r->success();
          }
        });
  }

  // Sends an event to the application side, as the plugin does.
  void emit(const std::string& method, engine::Value arguments) {
    channel_.invokeMethod(method, std::move(arguments));
  }
  void release() {
    for (auto& r : waiting) r->success();
    waiting.clear();
    held.clear();
  }
  std::size_t count(const std::string& method) const {
    std::size_t n = 0;
    for (const auto& c : calls) n += c == method;
    return n;
  }

  // The arguments of every call of `method`, in order.
  std::vector<engine::Value> argsOf(const std::string& method) const {
    std::vector<engine::Value> out;
    for (const auto& [m, a] : history) {
      if (m == method) out.push_back(a);
    }
    return out;
  }

  std::vector<std::string> calls;
  std::map<std::string, engine::Value> args;  // of each method's latest call
  std::vector<std::pair<std::string, engine::Value>> history;
  std::map<std::string, std::function<engine::Value(const engine::Value&)>> respond;
  std::map<std::string, engine::Value> answers;
  std::set<std::string> failing;  // fail once
  std::set<std::string> held;     // answered by release()
  std::vector<std::shared_ptr<engine::Responder>> waiting;

 private:
  engine::MethodChannel channel_;
};

}  // namespace testsupport
