// Clock: the source of time and timers for all app code.
//
//   auto timer = core::clock().schedule(kHeartbeatInterval, [this] { sendHeartbeat(); });
//   timer.cancel();               // or let the TimerHandle go out of scope
//
// The process-wide clock() is a SystemClock on GLib timeout sources of the default main
// context; tests install a ManualClock (manual_clock.h) and advance it by hand, so a
// 30-second timer is tested without waiting. Timers fire on the main loop; schedule and
// cancel them there. A TimerHandle cancels its timer when destroyed, so a timer never
// fires into an object that owned its handle; it may be destroyed inside its own callback.
// A callback that throws is logged through appLog.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace core {

// Calls a timer's callback, logging what it throws. For Clock implementations.
void runTimerCallback(const std::function<void()>& fn);

namespace detail {
class TimerEntry {
 public:
  virtual ~TimerEntry() = default;
  virtual void cancel() = 0;
  virtual bool pending() const = 0;
};
}  // namespace detail

class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<detail::TimerEntry> entry) : entry_(std::move(entry)) {}
  TimerHandle(TimerHandle&&) noexcept = default;
  TimerHandle& operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
      cancel();
      entry_ = std::move(other.entry_);
    }
    return *this;
  }
  TimerHandle(const TimerHandle&) = delete;
  TimerHandle& operator=(const TimerHandle&) = delete;
  ~TimerHandle() { cancel(); }

  void cancel() {
    if (auto entry = std::move(entry_)) entry->cancel();
  }
  // True while the timer is scheduled and has neither fired nor been cancelled.
  bool pending() const { return entry_ && entry_->pending(); }

 private:
  std::shared_ptr<detail::TimerEntry> entry_;
};

class Clock {
 public:
  using duration = std::chrono::steady_clock::duration;
  using time_point = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual time_point now() const = 0;
  // Calls fn once, on the main loop, after delay (a negative delay counts as zero).
  virtual TimerHandle schedule(duration delay, std::function<void()> fn) = 0;
};

// Real time: steady_clock and g_timeout sources on the default main context.
class SystemClock final : public Clock {
 public:
  time_point now() const override;
  TimerHandle schedule(duration delay, std::function<void()> fn) override;
};

// The current clock; the system clock unless a test installed another.
Clock& clock();
// Installs c as the current clock (null: the system clock); returns the previous one.
// Timers already scheduled stay on the clock that scheduled them.
Clock* setClock(Clock* c);

}  // namespace core
