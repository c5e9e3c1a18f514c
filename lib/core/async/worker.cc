#include "core/async/worker.h"

#include <glib.h>

#include <stdexcept>
#include <string>

namespace core::detail {

namespace {

void runJob(gpointer data, gpointer) {
  auto* job = static_cast<UniqueFunction*>(data);
  (*job)();
  delete job;
}

GThreadPool* pool() {
  // Lives for the process; its threads are idle between jobs.
  static GThreadPool* p = [] {
    GError* error = nullptr;
    GThreadPool* created = g_thread_pool_new(runJob, nullptr, kWorkerThreads, FALSE, &error);
    if (!created) {
      std::string message = error ? error->message : "unknown error";
      g_clear_error(&error);
      throw std::runtime_error("cannot start the worker pool: " + message);
    }
    return created;
  }();
  return p;
}

}  // namespace

void pushWorkerJob(UniqueFunction job) {
  auto* owned = new UniqueFunction(std::move(job));
  GError* error = nullptr;
  if (!g_thread_pool_push(pool(), owned, &error)) {
    delete owned;
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("cannot queue a worker job: " + message);
  }
}

}  // namespace core::detail
