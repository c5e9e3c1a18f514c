#include "app/neighbours/teenage_mode.h"

#include "core/prefs/preferences.h"
#include "core/state/container.h"

namespace app {

TeenageModeNotifier::TeenageModeNotifier() : Notifier(false, "teenage mode disposed") {}

void TeenageModeNotifier::load() {
  if (auto store = core::preferencesStore())
    setState(store->getBool(kTeenageModeKey).value_or(false));
}

const core::Provider<TeenageModeNotifier> teenageModeProvider{
    "teenageModeProvider", [](core::Container&) {
      auto notifier = core::makeHolder<TeenageModeNotifier>();
      notifier->load();
      return notifier;
    }};

}  // namespace app
