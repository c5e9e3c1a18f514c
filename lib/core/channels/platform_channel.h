// Calls into the runner's plugins from core code, as tasks.
//
//   engine::Value id = co_await core::invokePlatform("unique_device_id", "getUniqueId");
//
// The messenger is the engine view's; the entry sets it, tests set their own with fake
// handlers. A plugin error completes the task with PlatformError.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/async/task.h"
#include "engine/method_channel.h"

namespace core {

class PlatformError : public std::runtime_error {
 public:
  PlatformError(std::string code, const std::string& message)
      : std::runtime_error(message), code_(std::move(code)) {}
  const std::string& code() const { return code_; }

 private:
  std::string code_;
};

void setPlatformMessenger(std::shared_ptr<engine::Messenger> messenger);
std::shared_ptr<engine::Messenger> platformMessenger();

// Fails with PlatformError{"no_messenger"} before a messenger is set.
Task<engine::Value> invokePlatform(std::string channel, std::string method,
                                   engine::Value arguments = {});

// invokePlatform on the window-manager plugin's channel.
Task<engine::Value> invokeWindowManager(std::string method, engine::Value arguments = {});

// The App side of a plugin's event method: one handler on the channel of the given
// messenger, set up again when the messenger changes (tests swap it). Other methods are
// answered "not implemented".
class PlatformEventHandler {
 public:
  PlatformEventHandler(std::string channel, std::string method,
                       std::function<void(const engine::Value&)> onEvent);
  void attach(const std::shared_ptr<engine::Messenger>& messenger);

 private:
  std::string channelName_;
  std::string method_;
  std::function<void(const engine::Value&)> onEvent_;
  std::weak_ptr<engine::Messenger> messenger_;
  std::unique_ptr<engine::MethodChannel> channel_;
};

}  // namespace core
