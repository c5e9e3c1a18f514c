// Completer<T>: a task that callback code completes.
//
//   core::Completer<Reply> done;
//   channel.invoke("open", args, [done](Reply r) { done.complete(std::move(r)); });
//   Reply r = co_await done.task();
//
// complete() and fail() may be called from any thread; the first call wins and later ones
// are ignored, so a reply that arrives after the awaiter was cancelled or destroyed is
// dropped safely. The awaiter resumes on the main loop in a later turn, never inside the
// completing call. When the last copy of a Completer goes away without completing, the
// awaiter fails with BrokenPromise instead of waiting forever.
#pragma once

#include <coroutine>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "core/async/result.h"
#include "core/async/root.h"
#include "core/async/task.h"

namespace core {

class BrokenPromise : public std::runtime_error {
 public:
  BrokenPromise() : std::runtime_error("completer dropped without a result") {}
};

namespace detail {

template <class T>
class CompleterState {
 public:
  bool settle(Result<T>&& r) {
    std::shared_ptr<Resumer> waiter;
    {
      std::lock_guard lock(mutex_);
      if (result_.ready()) return false;
      result_ = std::move(r);
      waiter = std::move(waiter_);
    }
    if (waiter) Resumer::resumeLater(std::move(waiter));
    return true;
  }
  bool ready() {
    std::lock_guard lock(mutex_);
    return result_.ready();
  }
  // False when the result is already there (the awaiter should not suspend).
  bool wait(std::shared_ptr<Resumer> r) {
    std::lock_guard lock(mutex_);
    if (result_.ready()) return false;
    waiter_ = std::move(r);
    return true;
  }
  void stopWaiting(const std::shared_ptr<Resumer>& r) {
    std::lock_guard lock(mutex_);
    if (waiter_ == r) waiter_.reset();
  }
  T take() {
    std::lock_guard lock(mutex_);
    return result_.take();
  }
  bool markAwaited() {
    std::lock_guard lock(mutex_);
    return !std::exchange(awaited_, true);
  }

 private:
  std::mutex mutex_;
  Result<T> result_;
  std::shared_ptr<Resumer> waiter_;
  bool awaited_ = false;
};

// Shared by the producer copies only: its end without a result breaks the promise.
template <class T>
struct CompleterProducer {
  std::shared_ptr<CompleterState<T>> state = std::make_shared<CompleterState<T>>();
  ~CompleterProducer() { state->settle(errorResult<T>(std::make_exception_ptr(BrokenPromise()))); }
};

template <class T>
struct CompleterAwaiter {
  std::shared_ptr<CompleterState<T>> state;
  std::shared_ptr<Resumer> resumer;

  CompleterAwaiter(std::shared_ptr<CompleterState<T>> s) : state(std::move(s)) {}
  CompleterAwaiter(CompleterAwaiter&&) = default;
  ~CompleterAwaiter() {
    if (!resumer) return;
    resumer->disarm();
    state->stopWaiting(resumer);
  }
  bool await_ready() { return state->ready(); }
  bool await_suspend(std::coroutine_handle<> h) {
    resumer = std::make_shared<Resumer>(h);
    return state->wait(resumer);
  }
  T await_resume() { return state->take(); }
};

template <class T>
Task<T> awaitCompleter(std::shared_ptr<CompleterState<T>> state) {
  co_return co_await CompleterAwaiter<T>(std::move(state));
}

}  // namespace detail

template <class T = void>
class Completer {
 public:
  Completer() : producer_(std::make_shared<detail::CompleterProducer<T>>()) {}

  // The task that completes with the result; one per Completer.
  Task<T> task() const {
    if (!producer_->state->markAwaited()) throw std::logic_error("Completer::task() called twice");
    return detail::awaitCompleter<T>(producer_->state);
  }

  // Each returns whether it set the result (false: one was already there).
  template <class U = T>
  requires(!std::is_void_v<U>) bool complete(U value) const {
    detail::Result<T> r;
    r.setValue(std::move(value));
    return producer_->state->settle(std::move(r));
  }
  template <class U = T>
  requires std::is_void_v<U>
  bool complete() const {
    detail::Result<void> r;
    r.setValue();
    return producer_->state->settle(std::move(r));
  }
  bool fail(std::exception_ptr error) const {
    return producer_->state->settle(detail::errorResult<T>(std::move(error)));
  }

  bool isCompleted() const { return producer_->state->ready(); }

 private:
  std::shared_ptr<detail::CompleterProducer<T>> producer_;
};

}  // namespace core
