// The number of friend and group requests still to be handled, shown as the badge of the
// rail's address-book entry, and the bus listener that keeps it current.
#pragma once

#include <cstdint>

#include "core/async/task.h"
#include "core/bus/bus_records.h"
#include "core/proto/conversation.pb.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace core {
class Container;
}

namespace app {

inline constexpr int kFriendRequestPageSize = 30;

// POST v1/friend/request-list with {pagination {size, page}}; errors reach the caller.
core::Task<proto::FriendRequestListResponse> getFriendRequestList(int size, int page);

class FriendRequestCountNotifier : public core::Notifier<std::int64_t> {
 public:
  FriendRequestCountNotifier();
  // Page 1 of the request list; the count becomes its nothandleTotal. A failed request,
  // or an answer that is not a success, leaves the count.
  core::Task<void> refreshFriendRequestCount();
  void startRefresh() { spawn(refreshFriendRequestCount()); }
  void increment() { setState(state() + 1); }
};

extern const core::Provider<FriendRequestCountNotifier> friendRequestCountProvider;

// The home frame's request listener: "invite_apply" adds one; "complete_apply" reloads the
// address book and then refreshes the count; other types are ignored.
core::Task<void> onRequestEvent(core::Container& container, core::AppEvent event);

}  // namespace app
