// Task<T>: the coroutine type of every asynchronous call in the app.
//
//   core::Task<std::string> loadName(std::string id) {
//     auto body = co_await api.get("v1/user/" + id);   // suspends, resumes on the main loop
//     co_return parseName(body);
//   }
//   std::string name = co_await loadName("42");           // from another task
//   loadName("42").detach();                              // started, not waited for
//
// A task is lazy: nothing runs until it is awaited, detached, spawned in a TaskScope or
// launched. Everything runs on the main loop; work for other threads goes through
// runOnWorker() or the database worker. An exception thrown in the task reaches its
// awaiter; one that escapes a detached task is logged through appLog, never fatal.
// Take coroutine parameters by value: a lazy task outlives the caller's temporaries.
//
// Compiler note (g++ 12): inside a coroutine, never create a lambda or a brace-initialised
// aggregate as a temporary within a co_await expression. g++ 12 copies such a temporary
// bitwise into the frame and destroys both copies, so captured shared_ptrs or strings are
// freed twice. Name it first; the sanitizer build catches any place that forgets:
//   auto job = [key](sqlite3* db) { return readRows(db, key); };   // fine
//   auto rows = co_await db.run(std::move(job));
//   auto bad = co_await db.run([key](sqlite3* db) { ... });        // double free
#pragma once

#include <coroutine>
#include <stdexcept>
#include <utility>

#include "core/async/result.h"
#include "core/async/root.h"

namespace core {

template <class T = void>
class Task;

namespace detail {

// A task that ends while its awaiter is still starting it (it never suspended) only
// flags that; the awaiter then continues without suspending. One that ends later resumes
// its awaiter. So a loop over tasks that finish at once does not grow the stack, which
// symmetric transfer alone does not promise without tail calls (sanitizer builds).
struct FinalAwaiter {
  bool await_ready() noexcept { return false; }
  template <class P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
    auto& p = h.promise();
    if (p.startingInline) {
      p.endedInline = true;
      return std::noop_coroutine();
    }
    return p.continuation ? p.continuation : std::noop_coroutine();
  }
  void await_resume() noexcept {}
};

template <class T>
struct TaskPromiseBase {
  std::coroutine_handle<> continuation;
  Result<T> result;
  bool started = false;
  bool startingInline = false;
  bool endedInline = false;

  std::suspend_always initial_suspend() noexcept { return {}; }
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { result.setError(std::current_exception()); }
};

template <class T>
struct TaskPromise : TaskPromiseBase<T> {
  Task<T> get_return_object();
  template <class U>
  void return_value(U&& value) {
    this->result.setValue(std::forward<U>(value));
  }
};

template <>
struct TaskPromise<void> : TaskPromiseBase<void> {
  Task<void> get_return_object();
  void return_void() { this->result.setValue(); }
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using Handle = std::coroutine_handle<promise_type>;
  using value_type = T;

  Task() = default;
  explicit Task(Handle h) : h_(h) {}
  Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = std::exchange(other.h_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(h_); }

  // Awaiting starts the task; the awaiter continues when it ends, directly, with no trip
  // through the main loop.
  auto operator co_await() && { return Awaiter{h_}; }
  auto operator co_await() & { return Awaiter{h_}; }

  // Starts the task with nobody waiting for it. An escaping exception is logged.
  void detach() && {
    detail::startRoot(std::move(*this), [](detail::Result<T>&& r) {
      if (r.hasError()) detail::logEscaped(r.error());
    });
  }

 private:
  struct Awaiter {
    Handle h;
    bool await_ready() {
      if (!h) throw std::logic_error("awaiting an empty task");
      if (h.promise().started) throw std::logic_error("a task can be awaited only once");
      return false;
    }
    bool await_suspend(std::coroutine_handle<> awaiting) noexcept {
      auto& p = h.promise();
      p.started = true;
      p.continuation = awaiting;
      p.startingInline = true;
      h.resume();  // runs until the task suspends or ends
      if (p.endedInline) return false;
      p.startingInline = false;
      return true;
    }
    T await_resume() { return h.promise().result.take(); }
  };

  void reset() {
    if (auto h = std::exchange(h_, {})) h.destroy();
  }

  Handle h_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() {
  return Task<T>{std::coroutine_handle<TaskPromise<T>>::from_promise(*this)};
}
inline Task<void> TaskPromise<void>::get_return_object() {
  return Task<void>{std::coroutine_handle<TaskPromise<void>>::from_promise(*this)};
}
}  // namespace detail

}  // namespace core
