// Teenage mode: while on, the rail hides the community entry and the community tab shows
// the messages page.
//
//   auto teen = container.get(app::teenageModeProvider);
//   sub_ = teen->listen([this](const bool& on) { redraw(on); });
//   teen->setTeenMode(true);  // the value at once; "teenageMode" is written, not waited for
//
// The notifier starts false and then takes the stored preference "teenageMode" (missing
// or not a bool: false). It lives for the process: signing out clears the store, not it.
#pragma once

#include <memory>

#include "core/async/task.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace core {
class Preferences;
}

namespace app {

inline constexpr const char* kTeenageModeKey = "teenageMode";

class TeenageModeNotifier : public core::Notifier<bool> {
 public:
  TeenageModeNotifier();

  // Awaits the preferences store, keeps it, and takes the stored value.
  core::Task<void> loadTeenMode();
  // Starts loadTeenMode as a task of the notifier (the provider does this).
  void startLoad() { spawn(loadTeenMode()); }
  // Sets the value and starts storing it (not waited for).
  void setTeenMode(bool value);

 private:
  std::shared_ptr<core::Preferences> store_;
  bool changed_ = false;  // set before the load finished: the load must not undo it
};

extern const core::Provider<TeenageModeNotifier> teenageModeProvider;

}  // namespace app
