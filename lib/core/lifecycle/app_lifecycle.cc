#include "core/lifecycle/app_lifecycle.h"

#include "core/lifecycle/window_events.h"

namespace core {

std::string_view lifecycleStateName(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::resumed:
      return "resumed";
    case AppLifecycleState::inactive:
      return "inactive";
    case AppLifecycleState::hidden:
      return "hidden";
  }
  return "";
}

AppLifecycle& AppLifecycle::instance() {
  static auto* lifecycle = new AppLifecycle(WindowEvents::instance());  // lives for the process
  return *lifecycle;
}

AppLifecycle::AppLifecycle(WindowEvents& events)
    : windowSub_(events.listen([this](const std::string& name) { onWindowEvent(name); })) {}

Subscription AppLifecycle::listen(std::function<void(AppLifecycleState)> fn) {
  return listeners_->add(std::move(fn));
}

void AppLifecycle::onWindowEvent(const std::string& name) {
  if (name == "focus") {
    // Only a visible window can hold the focus, whatever events were missed before.
    focused_ = true;
    shown_ = true;
    minimized_ = false;
  } else if (name == "blur") {
    focused_ = false;
  } else if (name == "show") {
    shown_ = true;
  } else if (name == "hide") {
    shown_ = false;
  } else if (name == "minimize") {
    minimized_ = true;
  } else if (name == "restore") {
    minimized_ = false;
  } else {
    return;
  }
  const AppLifecycleState next = (!shown_ || minimized_) ? AppLifecycleState::hidden
                                 : focused_              ? AppLifecycleState::resumed
                                                         : AppLifecycleState::inactive;
  if (state_ == next) return;
  state_ = next;
  listeners_->notify(std::make_shared<const AppLifecycleState>(next));
}

}  // namespace core
