// launch / blockOn: start a task from plain code and look at its outcome.
//
//   auto run = core::launch(notifier.load());   // runs until its first suspension
//   clock.advance(5s);
//   ASSERT_TRUE(run.done());
//   EXPECT_EQ(run.get(), 3);
//
//   int n = core::blockOn(countRows(db));       // tests: iterate the main loop until done
//
// A LaunchedTask owns its task: destroying it (or cancel()) destroys the task where it
// is suspended. blockOn() iterates the default main context, so it must not be called
// from a task or a main-loop callback; it gives up after `limit` of real time, which a
// task waiting for a ManualClock that nobody advances would otherwise never end.
#pragma once

#include <glib.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "core/async/result.h"
#include "core/async/root.h"
#include "core/async/task.h"

namespace core {

template <class T>
class LaunchedTask {
 public:
  LaunchedTask(LaunchedTask&&) noexcept = default;
  LaunchedTask& operator=(LaunchedTask&& other) noexcept {
    if (this != &other) {
      cancel();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~LaunchedTask() { cancel(); }

  bool done() const { return state_ && state_->result.ready(); }
  bool failed() const { return done() && state_->result.hasError(); }
  // The value, or the task's exception rethrown. Only once, after done().
  T get() {
    if (!done()) throw std::logic_error("LaunchedTask::get() before the task ended");
    return state_->result.take();
  }
  // Destroys the task if it has not ended.
  void cancel() {
    if (state_) detail::abandonRoot(state_->root);
  }

 private:
  template <class U>
  friend LaunchedTask<U> launch(Task<U> task);

  struct State {
    detail::Result<T> result;
    detail::RootRef root;
  };
  LaunchedTask() : state_(std::make_shared<State>()) {}
  std::shared_ptr<State> state_;
};

template <class T>
LaunchedTask<T> launch(Task<T> task) {
  LaunchedTask<T> launched;
  std::weak_ptr<typename LaunchedTask<T>::State> weak = launched.state_;
  launched.state_->root = detail::startRoot(std::move(task), [weak](detail::Result<T>&& r) {
    if (auto s = weak.lock()) s->result = std::move(r);
  });
  return launched;
}

inline constexpr auto kBlockOnLimit = std::chrono::seconds(10);

template <class T>
T blockOn(Task<T> task, std::chrono::milliseconds limit = kBlockOnLimit) {
  auto launched = launch(std::move(task));
  bool expired = false;
  // Real time on purpose: this guards against a test that would otherwise hang.
  guint guard = g_timeout_add(
      static_cast<guint>(limit.count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!launched.done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(guard);
  if (!launched.done()) throw std::runtime_error("blockOn: the task did not end in time");
  return launched.get();
}

}  // namespace core
