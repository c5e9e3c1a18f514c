// WindowEvents: the one App-side listener of the window-manager channel.
//
//   core::WindowEvents::instance().attach(messenger);          // start-up, once
//   sub_ = core::WindowEvents::instance().listen([this](const std::string& name) {
//     if (name == "close") onClose();
//   });
//
// The window-manager plugin reports window events by calling "onEvent" with
// {"eventName": "focus" | "blur" | "show" | "hide" | "minimize" | "restore" | ...} on the
// "window_manager" channel. A channel side has room for one handler only, so this class
// owns it and fans every event out to any number of listeners, in the order they
// subscribed, synchronously on the main loop. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/state/listener_list.h"
#include "core/state/subscription.h"

namespace engine {
class Messenger;
class MethodChannel;
}  // namespace engine

namespace core {

inline constexpr char kWindowManagerChannel[] = "window_manager";

class WindowEvents {
 public:
  // The process's dispatcher; at first use it attaches to platformMessenger() when one is set.
  static WindowEvents& instance();

  WindowEvents();
  ~WindowEvents();
  WindowEvents(const WindowEvents&) = delete;
  WindowEvents& operator=(const WindowEvents&) = delete;

  // Installs the App-side handler of "window_manager" on `messenger`, replacing an earlier
  // attachment (and any other App-side handler of that channel).
  void attach(std::shared_ptr<engine::Messenger> messenger);
  void detach();
  bool attached() const { return channel_ != nullptr; }

  // fn(eventName) for every event that arrives after this call.
  Subscription listen(std::function<void(const std::string& eventName)> fn);

  // Hands one event to the listeners; the channel handler calls it for each "onEvent".
  void dispatch(const std::string& eventName);

 private:
  std::unique_ptr<engine::MethodChannel> channel_;
  std::shared_ptr<detail::ListenerList<std::string>> listeners_ =
      std::make_shared<detail::ListenerList<std::string>>();
};

}  // namespace core
