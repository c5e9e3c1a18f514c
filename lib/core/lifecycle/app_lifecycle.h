// AppLifecycle: whether the application is in the foreground, from the window's events.
//
//   sub_ = core::AppLifecycle::instance().listen([this](core::AppLifecycleState s) {
//     if (s == core::AppLifecycleState::resumed) onAppResumed();
//   });
//
// "resumed" while the window is shown and focused, "inactive" while it is shown without
// focus, "hidden" while it is hidden or minimised. Listeners hear every change of state,
// synchronously on the main loop; the state is unknown until the first window event that
// tells it. Main loop only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/state/listener_list.h"
#include "core/state/subscription.h"

namespace core {

class WindowEvents;

enum class AppLifecycleState { resumed, inactive, hidden };

// "resumed", "inactive", "hidden".
std::string_view lifecycleStateName(AppLifecycleState state);

class AppLifecycle {
 public:
  // The process's lifecycle, on WindowEvents::instance().
  static AppLifecycle& instance();

  explicit AppLifecycle(WindowEvents& events);
  AppLifecycle(const AppLifecycle&) = delete;
  AppLifecycle& operator=(const AppLifecycle&) = delete;

  std::optional<AppLifecycleState> state() const { return state_; }
  Subscription listen(std::function<void(AppLifecycleState)> fn);

 private:
  void onWindowEvent(const std::string& name);

  // The window is shown when the application starts.
  bool shown_ = true;
  bool minimized_ = false;
  bool focused_ = false;
  std::optional<AppLifecycleState> state_;
  std::shared_ptr<detail::ListenerList<AppLifecycleState>> listeners_ =
      std::make_shared<detail::ListenerList<AppLifecycleState>>();
  Subscription windowSub_;
};

}  // namespace core
