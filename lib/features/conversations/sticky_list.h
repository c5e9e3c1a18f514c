// Pinned conversations: the pins live on the server; the list shows them again as a strip
// above the rows, and pinning does not change the order of the rows. Main loop only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/state_holder.h"
#include "core/state/subscription.h"
#include "features/conversations/sticky_item.h"

namespace core {
class Container;
}

namespace conversations {

class StickyListNotifier : public core::Notifier<std::vector<StickyItem>> {
 public:
  StickyListNotifier();
  // Loads and publishes the pins. A code other than 1 toasts "网络错误"; a failed request or
  // an unreadable answer is logged. Either way the pins stay as they were.
  // Safe to start after a sign-out freed the notifier: the load then publishes nothing.
  core::Task<void> loadStickyList();
  bool isPinned(const std::string& chatId) const;

 private:
  // `alive` is this notifier's token, taken when the task is made: callers keep only a
  // passing reference, and dispose cancels it before the notifier is freed.
  static core::Task<void> loadInto(core::CancelToken alive, StickyListNotifier* self);
};

extern const core::Provider<StickyListNotifier> stickyListProvider;

// The pinned chat's unread count as the strip shows it: the row's count, or 0 when the chat
// has no row or is muted. Recomputed on every publish of the conversation list.
class PinnedUnreadCount : public core::StateHolder<int> {
 public:
  PinnedUnreadCount(core::Container& container, std::string chatId);

 private:
  void recompute();

  core::Container& container_;
  std::string chatId_;
  core::Subscription subscription_;
};

extern const core::FamilyProvider<PinnedUnreadCount> pinnedUnreadCountProvider;

// The pin endpoints; each gives the answer body, or "" after printing a failure.
core::Task<std::string> getStickyList();
core::Task<std::string> addSticky(std::string chatId, proto::ChatType chatType);
core::Task<std::string> deleteSticky(std::string chatId, proto::ChatType chatType);
core::Task<std::string> topSticky(std::int64_t id);

}  // namespace conversations
