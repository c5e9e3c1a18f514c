// withCancel / withTimeout: await any task with a cancel token or a time limit.
//
//   auto body = co_await core::withCancel(api.fetch(url), token);       // Cancelled
//   auto frame = co_await core::withTimeout(link.connect(), kConnectTimeout);  // TimedOut
//
// When the token or the limit wins, the awaiter resumes with Cancelled (the token's
// reason) or TimedOut in a later loop turn, and the inner task is destroyed where it is
// suspended: it never runs again and a result it would have had is dropped. When the
// inner task wins, the awaiter gets its value or exception, also in a later turn.
#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/async/cancel_token.h"
#include "core/async/clock.h"
#include "core/async/result.h"
#include "core/async/root.h"
#include "core/async/task.h"

namespace core {

class TimedOut : public std::runtime_error {
 public:
  TimedOut() : std::runtime_error("timed out") {}
};

namespace detail {

template <class T>
struct RaceState {
  Result<T> result;
  bool decided = false;
  std::shared_ptr<Resumer> resumer;
  RootRef inner;
  TimerHandle timer;
  CancelRegistration registration;

  void decide(Result<T>&& r) {
    if (decided) return;
    decided = true;
    result = std::move(r);
    timer.cancel();
    Resumer::resumeLater(resumer);
  }
};

template <class T>
class RaceAwaiter {
 public:
  RaceAwaiter(Task<T> task, CancelToken token, std::optional<Clock::duration> limit)
      : task_(std::move(task)), token_(std::move(token)), limit_(limit) {}
  RaceAwaiter(const RaceAwaiter&) = delete;
  ~RaceAwaiter() {
    if (!state_) return;
    state_->resumer->disarm();
    state_->registration.reset();
    state_->timer.cancel();
    abandonRoot(state_->inner);
  }

  bool await_ready() const { return token_.isCancelled(); }

  void await_suspend(std::coroutine_handle<> h) {
    state_ = std::make_shared<RaceState<T>>();
    state_->resumer = std::make_shared<Resumer>(h);
    std::weak_ptr<RaceState<T>> weak = state_;
    if (limit_) {
      state_->timer = clock().schedule(*limit_, [weak] {
        if (auto s = weak.lock()) s->decide(errorResult<T>(std::make_exception_ptr(TimedOut())));
      });
    }
    state_->registration = token_.onCancel([weak](const std::string& reason) {
      if (auto s = weak.lock())
        s->decide(errorResult<T>(std::make_exception_ptr(Cancelled(reason))));
    });
    state_->inner = startRoot(std::move(task_), [weak](Result<T>&& r) {
      if (auto s = weak.lock()) s->decide(std::move(r));
    });
  }

  T await_resume() {
    if (!state_) throw Cancelled(token_.reason());
    state_->registration.reset();
    state_->timer.cancel();
    abandonRoot(state_->inner);
    return state_->result.take();
  }

 private:
  Task<T> task_;
  CancelToken token_;
  std::optional<Clock::duration> limit_;
  std::shared_ptr<RaceState<T>> state_;
};

}  // namespace detail

template <class T>
Task<T> withCancel(Task<T> task, CancelToken token) {
  co_return co_await detail::RaceAwaiter<T>(std::move(task), std::move(token), std::nullopt);
}

template <class T>
Task<T> withTimeout(Task<T> task, Clock::duration limit) {
  co_return co_await detail::RaceAwaiter<T>(std::move(task), CancelToken::none(), limit);
}

}  // namespace core
