#include "core/async/main_context.h"

#include <glib.h>

#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "core/log/log.h"

namespace core {

namespace {

// One GSource on the default context drains a FIFO of posted functions. A single source
// keeps posts from several threads in one order, and each dispatch runs only what was
// queued before it started, so anything posted while running waits for the next turn.
struct PostQueue {
  GSource base;
  std::mutex* mutex;
  std::deque<UniqueFunction>* items;
  std::atomic<bool>* pending;
  std::atomic<std::thread::id>* loopThread;  // the thread that last iterated the context
};

gboolean queuePrepare(GSource* source, gint* timeout) {
  *timeout = -1;
  auto* q = reinterpret_cast<PostQueue*>(source);
  q->loopThread->store(std::this_thread::get_id(), std::memory_order_relaxed);
  return q->pending->load(std::memory_order_acquire);
}

gboolean queueCheck(GSource* source) {
  return reinterpret_cast<PostQueue*>(source)->pending->load(std::memory_order_acquire);
}

void runOne(UniqueFunction& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    appLog(std::string("[main] posted callback threw: ") + e.what());
  } catch (...) {
    appLog("[main] posted callback threw an unknown exception");
  }
}

gboolean queueDispatch(GSource* source, GSourceFunc, gpointer) {
  auto* q = reinterpret_cast<PostQueue*>(source);
  std::deque<UniqueFunction> batch;
  {
    std::lock_guard lock(*q->mutex);
    batch.swap(*q->items);
    q->pending->store(false, std::memory_order_release);
  }
  for (auto& fn : batch) runOne(fn);
  return G_SOURCE_CONTINUE;
}

GSourceFuncs gQueueFuncs = {queuePrepare, queueCheck, queueDispatch, nullptr, nullptr, nullptr};

PostQueue& postQueue() {
  // Created once and never freed: posts may still arrive from worker threads at exit.
  static PostQueue* queue = [] {
    auto* q = reinterpret_cast<PostQueue*>(g_source_new(&gQueueFuncs, sizeof(PostQueue)));
    q->mutex = new std::mutex;
    q->items = new std::deque<UniqueFunction>;
    q->pending = new std::atomic<bool>(false);
    q->loopThread = new std::atomic<std::thread::id>();
    g_source_set_priority(&q->base, G_PRIORITY_DEFAULT);
    g_source_set_name(&q->base, "core.postToMain");
    g_source_attach(&q->base, g_main_context_default());
    return q;
  }();
  return *queue;
}

}  // namespace

void postToMain(UniqueFunction fn) {
  PostQueue& q = postQueue();
  {
    std::lock_guard lock(*q.mutex);
    q.items->push_back(std::move(fn));
    q.pending->store(true, std::memory_order_release);
  }
  // The loop's own thread sees the flag in its next prepare; any other thread must wake
  // a poll that may be blocking (a write to the context's wakeup fd: a system call).
  if (q.loopThread->load(std::memory_order_relaxed) != std::this_thread::get_id()) {
    g_main_context_wakeup(g_main_context_default());
  }
}

}  // namespace core
