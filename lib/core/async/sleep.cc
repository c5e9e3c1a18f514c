#include "core/async/sleep.h"

namespace core {

namespace {

struct SleepState {
  std::shared_ptr<detail::Resumer> resumer;
  TimerHandle timer;
  CancelRegistration registration;
  std::exception_ptr error;
  bool decided = false;
};

class SleepAwaiter {
 public:
  SleepAwaiter(Clock::duration delay, CancelToken token)
      : delay_(delay), token_(std::move(token)) {}
  SleepAwaiter(const SleepAwaiter&) = delete;
  ~SleepAwaiter() {
    if (!state_) return;
    state_->resumer->disarm();
    state_->timer.cancel();
    state_->registration.reset();
  }

  bool await_ready() const { return token_.isCancelled(); }

  void await_suspend(std::coroutine_handle<> h) {
    state_ = std::make_shared<SleepState>();
    state_->resumer = std::make_shared<detail::Resumer>(h);
    std::weak_ptr<SleepState> weak = state_;
    state_->timer = clock().schedule(delay_, [weak] {
      auto s = weak.lock();
      if (!s || s->decided) return;
      s->decided = true;
      s->registration.reset();
      s->resumer->resumeNow();
    });
    state_->registration = token_.onCancel([weak](const std::string& reason) {
      auto s = weak.lock();
      if (!s || s->decided) return;
      s->decided = true;
      s->error = std::make_exception_ptr(Cancelled(reason));
      s->timer.cancel();
      detail::Resumer::resumeLater(s->resumer);
    });
  }

  void await_resume() {
    if (!state_) token_.throwIfCancelled();  // cancelled before it started
    if (state_ && state_->error) std::rethrow_exception(state_->error);
  }

 private:
  Clock::duration delay_;
  CancelToken token_;
  std::shared_ptr<SleepState> state_;
};

}  // namespace

Task<void> sleepFor(Clock::duration delay, CancelToken token) {
  co_await SleepAwaiter(delay, std::move(token));
}

}  // namespace core
