#include "app/neighbours/teenage_mode.h"

#include "core/prefs/preferences.h"
#include "core/prefs/shared_store.h"
#include "core/state/container.h"

namespace app {

TeenageModeNotifier::TeenageModeNotifier() : Notifier(false, "teenage mode disposed") {}

core::Task<void> TeenageModeNotifier::loadTeenMode() {
  auto awaited = core::awaitPreferencesStore();
  store_ = co_await std::move(awaited);
  if (changed_) {
    // The user switched while the store was opening; keep that and store it now.
    store_->setBool(kTeenageModeKey, state());
    co_return;
  }
  setState(store_->getBool(kTeenageModeKey).value_or(false));
}

void TeenageModeNotifier::setTeenMode(bool value) {
  changed_ = true;
  setState(value);
  if (store_) store_->setBool(kTeenageModeKey, value);
}

const core::Provider<TeenageModeNotifier> teenageModeProvider{
    "teenageModeProvider", [](core::Container&) {
      auto notifier = core::makeHolder<TeenageModeNotifier>();
      // With the store already open this finishes before get() returns, so the first
      // frame already leaves the community out.
      notifier->startLoad();
      return notifier;
    }};

}  // namespace app
