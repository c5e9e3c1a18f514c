// Draft sync: whether the composer's text is mirrored to the user's other devices and a
// draft pushed from them is taken. The preference "inputText", true when unset.
#pragma once

#include <memory>

#include "core/async/task.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace core {
class Preferences;
}

namespace composer {

inline constexpr char kDraftSyncKey[] = "inputText";

class DraftSyncNotifier : public core::Notifier<bool> {
 public:
  DraftSyncNotifier();
  // The value now, and the preference write started (not waited for).
  void setEnabled(bool enabled);

 private:
  core::Task<void> loadDraftSync();
  std::shared_ptr<core::Preferences> store_;
  bool setByUser_ = false;
};

extern const core::Provider<DraftSyncNotifier> draftSyncProvider;

bool draftSyncOn(core::Container& container);

}  // namespace composer
