/*
 * Passes a page the current user's record, or null while there is none, once at construction and
 * again whenever the listener on userInfoProvider reports a new state.
 */
#include "features/me/views/coin_user_watch.h"

#include "core/state/container.h"
#include "features/me/user_info.h"

namespace me {

namespace {

const proto::User* shownUser(const core::AsyncValue<proto::User>& value) {
  // An error counts as no record even when an older value is still held.
  if (value.phase == core::AsyncPhase::error || !value.value) return nullptr;
  return &*value.value;
}

}  // namespace

CoinUserWatch::CoinUserWatch(core::Container& container,
                             std::function<void(const proto::User*)> onChange)
    : container_(container), onChange_(std::move(onChange)) {
  auto holder = container_.get(userInfoProvider);
  subscription_ = holder->listen(
      [this](const core::AsyncValue<proto::User>& value) { onChange_(shownUser(value)); });
  // Loads the record when this session has none yet.
  auto read = holder->future();
  // Runs onChange inside the constructor, so whatever it touches must exist by then.
  onChange_(user());
  tasks_.spawn([](core::Task<proto::User> user) -> core::Task<void> {
    try {
      co_await std::move(user);
    } catch (const std::exception&) {
      // The listener has seen the error.
    }
  }(std::move(read)));
}

const proto::User* CoinUserWatch::user() const {
  auto holder = container_.get(userInfoProvider);
  return shownUser(holder->state());
}

}  // namespace me
