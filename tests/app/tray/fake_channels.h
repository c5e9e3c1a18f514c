// Platform-side stand-ins of the "system_tray" and "window_manager" channels that record
// every call, can fail a method and can hold a method's answer until the test releases it.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/method_channel.h"

namespace traytest {

class FakeChannel {
 public:
  FakeChannel(std::shared_ptr<engine::Messenger> messenger, const std::string& name)
      : channel_(std::move(messenger), name, engine::Side::Platform) {
    channel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          calls.push_back(call.method);
          args[call.method] = call.arguments;
          if (failing.count(call.method)) {
            failing.erase(call.method);
            r->error("failed", call.method + " failed");
          } else if (held.count(call.method)) {
            waiting.push_back(r);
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

  std::vector<std::string> calls;
  std::map<std::string, engine::Value> args;
  std::map<std::string, engine::Value> answers;
  std::set<std::string> failing;  // fail once
  std::set<std::string> held;     // answered by release()
  std::vector<std::shared_ptr<engine::Responder>> waiting;

 private:
  engine::MethodChannel channel_;
};

}  // namespace traytest
