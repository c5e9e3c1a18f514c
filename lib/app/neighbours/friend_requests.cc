#include "app/neighbours/friend_requests.h"

#include "app/neighbours/address_book.h"
#include "core/api/api_client.h"
#include "core/log/log.h"
#include "core/state/container.h"

namespace app {

namespace {
constexpr const char* kRequestListPath = "v1/friend/request-list";
constexpr int kFirstPage = 1;
}  // namespace

core::Task<proto::FriendRequestListResponse> getFriendRequestList(int size, int page) {
  proto::FriendRequestListRequest request;
  request.mutable_pagination()->set_size(size);
  request.mutable_pagination()->set_page(page);
  auto answer =
      core::ApiClient::instance().protobuf().postMessage<proto::FriendRequestListResponse>(
          kRequestListPath, std::move(request));
  co_return co_await std::move(answer);
}

FriendRequestCountNotifier::FriendRequestCountNotifier()
    : Notifier(0, "friend request count disposed") {}

core::Task<void> FriendRequestCountNotifier::refreshFriendRequestCount() {
  proto::FriendRequestListResponse answer;
  try {
    answer = co_await getFriendRequestList(kFriendRequestPageSize, kFirstPage);
  } catch (...) {
    core::logApiError(std::current_exception());
    co_return;
  }
  // An error answer carries no count; taking its zero would hide pending requests.
  if (answer.header().code() != proto::CS_SUCCESS) co_return;
  setState(answer.nothandletotal());
}

const core::Provider<FriendRequestCountNotifier> friendRequestCountProvider{
    "friendRequestCountProvider",
    [](core::Container&) { return core::makeHolder<FriendRequestCountNotifier>(); }};

core::Task<void> onRequestEvent(core::Container& container, core::AppEvent event) {
  if (event.type == core::AppEvent::kInviteApply) {
    container.get(friendRequestCountProvider)->increment();
  } else if (event.type == core::AppEvent::kCompleteApply) {
    auto count = container.get(friendRequestCountProvider);
    try {
      co_await reloadAddressBookCache();
    } catch (const std::exception& e) {
      // The count is still worth refreshing with a stale address book.
      core::appLog(std::string("reloadAddressBookCache error: ") + e.what());
    }
    co_await count->refreshFriendRequestCount();
  }
}

}  // namespace app
