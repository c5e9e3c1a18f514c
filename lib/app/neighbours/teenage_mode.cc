#include "app/neighbours/teenage_mode.h"

#include "core/prefs/preferences.h"
#include "core/state/container.h"

namespace app {

namespace {

// The process's preferences store; opened here when start-up has not done it yet.
core::Task<std::shared_ptr<core::Preferences>> awaitTeenagePreferences() {
  if (auto store = core::preferencesStore()) co_return store;
  std::string path = core::Preferences::defaultPath();
  auto opened = core::Preferences::open(std::move(path));
  auto store = co_await std::move(opened);
  if (!core::preferencesStore()) core::setPreferencesStore(store);
  co_return core::preferencesStore();
}

}  // namespace

TeenageModeNotifier::TeenageModeNotifier() : Notifier(false, "teenage mode disposed") {}

core::Task<void> TeenageModeNotifier::loadTeenMode() {
  auto awaited = awaitTeenagePreferences();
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
