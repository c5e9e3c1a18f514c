#include "core/async/cancel_token.h"

#include <gio/gio.h>

#include <map>
#include <mutex>
#include <vector>

#include "core/log/log.h"

namespace core {

namespace detail {

class CancelState {
 public:
  CancelState() : cancellable(g_cancellable_new()) {}
  ~CancelState() { g_object_unref(cancellable); }

  std::mutex mutex;
  bool cancelled = false;
  std::string reason;
  std::uint64_t nextId = 1;
  std::map<std::uint64_t, CancelToken::Callback> callbacks;
  GCancellable* cancellable;
};

}  // namespace detail

CancelRegistration& CancelRegistration::operator=(CancelRegistration&& other) noexcept {
  if (this != &other) {
    reset();
    state_ = std::move(other.state_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void CancelRegistration::reset() {
  if (id_ == 0) return;
  if (auto state = state_.lock()) {
    CancelToken::Callback dropped;
    {
      std::lock_guard lock(state->mutex);
      auto it = state->callbacks.find(id_);
      if (it != state->callbacks.end()) {
        dropped = std::move(it->second);
        state->callbacks.erase(it);
      }
    }
    // `dropped` is destroyed here, outside the lock: its captures may unregister more.
  }
  state_.reset();
  id_ = 0;
}

CancelToken::CancelToken() : state_(std::make_shared<detail::CancelState>()) {}

void CancelToken::cancel(std::string reason) const {
  if (!state_) return;
  std::vector<std::uint64_t> ids;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return;
    state_->cancelled = true;
    state_->reason = std::move(reason);
    for (const auto& entry : state_->callbacks) ids.push_back(entry.first);
  }
  g_cancellable_cancel(state_->cancellable);
  const std::string why = this->reason();
  for (auto id : ids) {
    Callback fn;
    {
      std::lock_guard lock(state_->mutex);
      auto it = state_->callbacks.find(id);
      if (it == state_->callbacks.end()) continue;
      fn = std::move(it->second);
      state_->callbacks.erase(it);
    }
    try {
      fn(why);
    } catch (const std::exception& e) {
      appLog(std::string("[cancel] callback threw: ") + e.what());
    }
  }
}

bool CancelToken::isCancelled() const {
  if (!state_) return false;
  std::lock_guard lock(state_->mutex);
  return state_->cancelled;
}

std::string CancelToken::reason() const {
  if (!state_) return {};
  std::lock_guard lock(state_->mutex);
  return state_->reason;
}

void CancelToken::throwIfCancelled() const {
  if (!state_) return;
  std::unique_lock lock(state_->mutex);
  if (!state_->cancelled) return;
  std::string why = state_->reason;
  lock.unlock();
  throw Cancelled(std::move(why));
}

GCancellable* CancelToken::gcancellable() const { return state_ ? state_->cancellable : nullptr; }

CancelRegistration CancelToken::onCancel(Callback fn) const {
  if (!state_) return {};
  std::uint64_t id;
  {
    std::unique_lock lock(state_->mutex);
    if (state_->cancelled) {
      std::string why = state_->reason;
      lock.unlock();
      fn(why);
      return {};
    }
    id = state_->nextId++;
    state_->callbacks.emplace(id, std::move(fn));
  }
  return CancelRegistration(state_, id);
}

}  // namespace core
