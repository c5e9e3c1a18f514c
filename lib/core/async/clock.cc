#include "core/async/clock.h"

#include <glib.h>

#include <exception>
#include <limits>
#include <string>

#include "core/log/log.h"

namespace core {

void runTimerCallback(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    appLog(std::string("[clock] timer callback threw: ") + e.what());
  } catch (...) {
    appLog("[clock] timer callback threw an unknown exception");
  }
}

namespace {

class SystemTimer final : public detail::TimerEntry {
 public:
  SystemTimer(GSource* source, std::function<void()> fn) : source_(source), fn_(std::move(fn)) {}
  ~SystemTimer() override { g_source_unref(source_); }

  void cancel() override {
    if (!active_) return;
    active_ = false;
    fn_ = nullptr;
    g_source_destroy(source_);
  }
  bool pending() const override { return active_; }

  void fire() {
    if (!active_) return;
    active_ = false;
    // Moved out first: the callback may destroy the handle, and with it this entry's copy.
    auto fn = std::move(fn_);
    runTimerCallback(fn);
  }

 private:
  GSource* source_;
  std::function<void()> fn_;
  bool active_ = true;
};

gboolean onTimeout(gpointer data) {
  // The source holds a reference to the entry until it is destroyed.
  auto entry = *static_cast<std::shared_ptr<SystemTimer>*>(data);
  entry->fire();
  return G_SOURCE_REMOVE;
}

void dropEntry(gpointer data) { delete static_cast<std::shared_ptr<SystemTimer>*>(data); }

guint toMilliseconds(Clock::duration delay) {
  if (delay <= Clock::duration::zero()) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay).count();
  constexpr auto kMax = std::numeric_limits<guint>::max();
  return ms > static_cast<decltype(ms)>(kMax) ? kMax : static_cast<guint>(ms);
}

SystemClock& systemClock() {
  static auto* c = new SystemClock;  // never destroyed: timers may outlive static teardown
  return *c;
}

Clock* gCurrent = nullptr;

}  // namespace

Clock::time_point SystemClock::now() const { return std::chrono::steady_clock::now(); }

TimerHandle SystemClock::schedule(duration delay, std::function<void()> fn) {
  GSource* source = g_timeout_source_new(toMilliseconds(delay));
  auto entry = std::make_shared<SystemTimer>(source, std::move(fn));
  g_source_set_callback(source, onTimeout, new std::shared_ptr<SystemTimer>(entry), dropEntry);
  g_source_attach(source, g_main_context_default());
  return TimerHandle(entry);
}

Clock& clock() { return gCurrent ? *gCurrent : systemClock(); }

Clock* setClock(Clock* c) {
  Clock* previous = gCurrent;
  gCurrent = c;
  return previous;
}

}  // namespace core
