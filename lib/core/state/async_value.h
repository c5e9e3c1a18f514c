// AsyncValueHolder<T>: a shared value that is loaded asynchronously (not read yet, loading,
// value, error), for holders such as the current user.
//
//   auto holder = container.get(currentUserProvider);
//   proto::User user = co_await holder->future();   // loads on first use, then the value
//   co_await holder->refresh();                     // loads again
//
// A refresh while a load is pending replaces it: the older load's result is dropped and
// every waiter gets the latest load's outcome. While a reload runs, the state keeps the
// value of the previous load (phase loading, value set), so a reader that only looks can
// still use it. A value loaded under another session generation counts as not read, so the
// next future() loads it again, and is not kept while it does. Main loop only.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/async/completer.h"
#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/session/session.h"
#include "core/state/holder.h"
#include "core/state/listener_list.h"
#include "core/state/subscription.h"

namespace core {

enum class AsyncPhase { notRead, loading, value, error };

template <class T>
struct AsyncValue {
  AsyncPhase phase = AsyncPhase::notRead;
  std::optional<T> value;
  std::exception_ptr error;
};

template <class T>
class AsyncValueHolder : public HolderBase {
 public:
  using Loader = std::function<Task<T>()>;
  // Runs for the load whose value is kept (not for a replaced one), before it is published.
  using Apply = std::function<void(const T&)>;

  explicit AsyncValueHolder(Loader loader, Apply apply = {})
      : loader_(std::move(loader)), apply_(std::move(apply)) {}
  ~AsyncValueHolder() override { dispose(); }

  const AsyncValue<T>& state() const { return *state_; }

  // The value once loaded; starts a load when none has been made for this session.
  Task<T> future() {
    const bool stale = loadedGeneration_ != sessionGeneration;
    if (!disposed() && (state_->phase == AsyncPhase::notRead || stale)) startLoad();
    return wait();
  }

  // Loads again; the task ends with the new load's outcome.
  Task<T> refresh() {
    if (!disposed()) startLoad();
    return wait();
  }

  Subscription listen(std::function<void(const AsyncValue<T>&)> fn) {
    return listeners_->add(std::move(fn));
  }

 protected:
  void disposeImpl() override {
    tasks_.cancelAll();
    listeners_->close();
    // Waiters fail with BrokenPromise rather than waiting for ever.
    waiters_.clear();
  }

 private:
  Task<T> wait() {
    if (disposed()) return failed();
    if (state_->phase == AsyncPhase::value && loadedGeneration_ == sessionGeneration) {
      return ready(*state_->value);
    }
    if (state_->phase == AsyncPhase::error) return rethrow(state_->error);
    Completer<T> done;
    auto task = done.task();
    waiters_.push_back(std::move(done));
    return task;
  }

  static Task<T> ready(T value) { co_return value; }
  static Task<T> rethrow(std::exception_ptr error) {
    if (error) std::rethrow_exception(error);
    co_return T{};
  }
  static Task<T> failed() { return rethrow(std::make_exception_ptr(BrokenPromise())); }

  void startLoad() {
    const std::uint64_t id = ++loadId_;
    std::optional<T> previous;
    if (loadedGeneration_ == sessionGeneration) previous = state_->value;
    loadedGeneration_ = sessionGeneration;
    publish({AsyncPhase::loading, std::move(previous), nullptr});
    tasks_.spawn(run(id));
  }

  Task<void> run(std::uint64_t id) {
    std::optional<T> value;
    std::exception_ptr error;
    try {
      auto load = loader_();
      value = co_await std::move(load);
    } catch (...) {
      error = std::current_exception();
    }
    if (id != loadId_ || disposed()) co_return;  // a newer load replaced this one
    auto waiters = std::move(waiters_);
    waiters_.clear();
    if (error) {
      publish({AsyncPhase::error, std::nullopt, error});
      for (auto& w : waiters) w.fail(error);
    } else {
      if (apply_) apply_(*value);
      publish({AsyncPhase::value, value, nullptr});
      for (auto& w : waiters) w.complete(*value);
    }
  }

  void publish(AsyncValue<T> next) {
    state_ = std::make_shared<const AsyncValue<T>>(std::move(next));
    listeners_->notify(state_);
  }

  Loader loader_;
  Apply apply_;
  std::shared_ptr<const AsyncValue<T>> state_ = std::make_shared<const AsyncValue<T>>();
  std::shared_ptr<detail::ListenerList<AsyncValue<T>>> listeners_ =
      std::make_shared<detail::ListenerList<AsyncValue<T>>>();
  std::vector<Completer<T>> waiters_;
  std::uint64_t loadId_ = 0;
  std::int64_t loadedGeneration_ = -1;
  TaskScope tasks_;
};

}  // namespace core
