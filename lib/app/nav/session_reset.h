// The session reset on sign-out: the screen state of the signed-in user is discarded so
// that the next session starts from fresh holders. Navigation (tab, cover, its arguments)
// and the history mark are kept.
#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace core {
class Container;
}

namespace app {

// Holds the container for the sign-out handler, which has none of its own.
class SessionResetNotifier : public core::Notifier<bool> {
 public:
  explicit SessionResetNotifier(core::Container& container);
  core::Container& container() const { return container_; }

 private:
  core::Container& container_;
};

extern const core::Provider<SessionResetNotifier> sessionResetProvider;

void resetSessionProviders(SessionResetNotifier& notifier);

}  // namespace app
