// runOnWorker: runs a blocking function on a worker thread and awaits its result.
//
//   auto job = [data = std::move(bytes)] { return sha256(data); };
//   auto digest = co_await core::runOnWorker(std::move(job));   // named: see task.h
//
// The function runs on a small shared pool (a GThreadPool of kWorkerThreads threads,
// enough for hashing, file reads and decoding, which are short and few at a time; the
// database has its own thread, DbWorker). The result or exception is handed back to the
// main loop. The function owns what it captures: capture by value, never references to
// the caller's locals, since an awaiter that is destroyed does not stop a running job;
// its result is then dropped. The job is queued when the task is first awaited.
#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/async/completer.h"
#include "core/async/task.h"
#include "core/async/unique_function.h"

namespace core {

inline constexpr int kWorkerThreads = 4;

namespace detail {
void pushWorkerJob(UniqueFunction job);
}

template <class F>
auto runOnWorker(F fn) -> Task<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  Completer<R> completer;
  Task<R> result = completer.task();
  // The function and its captures are destroyed before the result is handed over, so the
  // resumed awaiter never shares a capture with a job that is still being torn down.
  detail::pushWorkerJob([completer, fn = std::optional<F>(std::move(fn))]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        (*fn)();
        fn.reset();
        completer.complete();
      } else {
        R value = (*fn)();
        fn.reset();
        completer.complete(std::move(value));
      }
    } catch (...) {
      fn.reset();
      completer.fail(std::current_exception());
    }
  });
  co_return co_await std::move(result);
}

}  // namespace core
