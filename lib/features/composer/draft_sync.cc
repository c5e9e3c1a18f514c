#include "features/composer/draft_sync.h"

#include "core/prefs/preferences.h"
#include "core/prefs/shared_store.h"
#include "core/state/container.h"

namespace composer {

DraftSyncNotifier::DraftSyncNotifier() : Notifier(true, "draft sync disposed") {
  if (auto store = core::preferencesStore()) {
    // Start-up opened the store: take the value at once, so the first frame is right.
    store_ = store;
    setState(store->getBool(kDraftSyncKey).value_or(true));
  } else {
    spawn(loadDraftSync());
  }
}

core::Task<void> DraftSyncNotifier::loadDraftSync() {
  auto opened = co_await core::awaitPreferencesStore();
  store_ = opened;
  if (!store_) co_return;
  // A flip made while the store was opening wins over the stored value, and is stored now.
  if (setByUser_) {
    store_->setBool(kDraftSyncKey, state());
  } else {
    setState(store_->getBool(kDraftSyncKey).value_or(true));
  }
}

void DraftSyncNotifier::setEnabled(bool enabled) {
  setByUser_ = true;
  setState(enabled);
  if (!store_) store_ = core::preferencesStore();
  if (store_) store_->setBool(kDraftSyncKey, enabled);
}

const core::Provider<DraftSyncNotifier> draftSyncProvider{
    "draftSyncProvider", [](core::Container&) { return core::makeHolder<DraftSyncNotifier>(); }};

bool draftSyncOn(core::Container& container) { return container.get(draftSyncProvider)->state(); }

}  // namespace composer
