// Teenage mode: while on, the rail hides the community entry and the community tab shows
// the messages page. Starts false, then takes the stored preference "teenageMode".
#pragma once

#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace app {

inline constexpr const char* kTeenageModeKey = "teenageMode";

class TeenageModeNotifier : public core::Notifier<bool> {
 public:
  TeenageModeNotifier();
  // Reads the stored value; the store is open by the time any view asks.
  void load();
};

extern const core::Provider<TeenageModeNotifier> teenageModeProvider;

}  // namespace app
