#include "core/async/manual_clock.h"

namespace core {

struct ManualClock::Entry final : detail::TimerEntry {
  explicit Entry(std::function<void()> f) : fn(std::move(f)) {}
  void cancel() override {
    active = false;
    fn = nullptr;
  }
  bool pending() const override { return active; }

  std::function<void()> fn;
  bool active = true;
};

TimerHandle ManualClock::schedule(duration delay, std::function<void()> fn) {
  auto entry = std::make_shared<Entry>(std::move(fn));
  queue_.emplace(now_ + std::max(delay, duration::zero()), entry);
  return TimerHandle(entry);
}

void ManualClock::advance(duration d) {
  const time_point target = now_ + std::max(d, duration::zero());
  while (!queue_.empty() && queue_.begin()->first <= target) {
    auto it = queue_.begin();
    now_ = it->first;
    std::shared_ptr<Entry> entry = std::move(it->second);
    queue_.erase(it);
    if (!entry->active) continue;
    entry->active = false;
    auto fn = std::move(entry->fn);
    runTimerCallback(fn);
  }
  now_ = target;
}

std::size_t ManualClock::pendingTimers() const {
  std::size_t n = 0;
  for (const auto& [due, entry] : queue_) n += entry->active ? 1 : 0;
  return n;
}

}  // namespace core
