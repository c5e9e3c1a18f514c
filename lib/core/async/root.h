// Internal: the bookkeeping that keeps coroutines from resuming into freed memory.
//
// Every chain of awaiting tasks runs under a root (started by detach(), a TaskScope,
// launch(), or a race helper). All resumption from outside a chain (a timer, a completed
// job, a cancellation) goes through runRoot(), which knows which root is on the stack.
// A root can be abandoned: if its chain is suspended its frames are destroyed at once
// (leaf awaiters unregister in their destructors); if it is running, they are destroyed
// as soon as it next suspends. Nothing of an abandoned root runs again.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>

#include "core/async/main_context.h"
#include "core/async/result.h"

namespace core {

class TaskScope;
template <class T>
class Task;

namespace detail {

class RootState : public std::enable_shared_from_this<RootState> {
 public:
  std::coroutine_handle<> frame;  // the root's own frame; empty once destroyed
  int depth = 0;                  // how many runRoot() calls for it are on the stack
  bool finished = false;
  bool abandoned = false;
  TaskScope* scope = nullptr;  // the scope that owns it, if any
};
using RootRef = std::shared_ptr<RootState>;

// The root whose chain is running on this thread now, or null.
RootRef currentRoot();

// Resumes h (a frame of root's chain) with root marked as running.
void runRoot(const RootRef& root, std::coroutine_handle<> h);

// Stops a root for good; see the header comment.
void abandonRoot(const RootRef& root);

// Logs an exception that escaped a task nobody awaits.
void logEscaped(std::exception_ptr e) noexcept;

// The one way a leaf awaiter resumes its coroutine: at most once, and never after the
// awaiter (and with it the frame) was destroyed, which calls disarm().
class Resumer {
 public:
  explicit Resumer(std::coroutine_handle<> h) : handle_(h), root_(currentRoot()) {}
  void disarm() { handle_ = {}; }
  bool armed() const { return static_cast<bool>(handle_); }
  // Resumes inline; only from the main loop with no chain of the same root running.
  void resumeNow();
  // Resumes in a later turn of the main loop; callable from any thread.
  static void resumeLater(std::shared_ptr<Resumer> self);

 private:
  std::coroutine_handle<> handle_;
  RootRef root_;
};

// The coroutine type of a root: awaits the task and hands its result to a callback.
class RootCoro {
 public:
  struct promise_type {
    RootState* state = nullptr;
    RootCoro get_return_object() {
      return RootCoro{std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    auto final_suspend() noexcept {
      struct Final {
        bool await_ready() noexcept { return false; }
        // runRoot() destroys the frame once the stack has unwound.
        void await_suspend(std::coroutine_handle<promise_type> h) noexcept {
          h.promise().state->finished = true;
        }
        void await_resume() noexcept {}
      };
      return Final{};
    }
    void return_void() {}
    void unhandled_exception() noexcept { logEscaped(std::current_exception()); }
  };
  explicit RootCoro(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> handle() const { return h_; }

 private:
  std::coroutine_handle<promise_type> h_;
};

template <class T, class Done>
RootCoro rootBody(Task<T> task, Done done) {
  Result<T> result;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      result.setValue();
    } else {
      result.setValue(co_await std::move(task));
    }
  } catch (...) {
    result.setError(std::current_exception());
  }
  done(std::move(result));
}

void adoptRoot(TaskScope* scope, const RootRef& root);
void forgetRoot(TaskScope* scope, RootState* root);

// Starts task as a new root; runs it until it first suspends. done(Result<T>&&) is
// called inside the root when the task ends; it is not called if the root is abandoned.
template <class T, class Done>
RootRef startRoot(Task<T> task, Done done, TaskScope* scope = nullptr) {
  auto root = std::make_shared<RootState>();
  RootCoro coro = rootBody<T, Done>(std::move(task), std::move(done));
  coro.handle().promise().state = root.get();
  root->frame = coro.handle();
  if (scope) adoptRoot(scope, root);
  runRoot(root, root->frame);
  return root;
}

}  // namespace detail
}  // namespace core
