// A stand-in service on a thread and main context of its own, so that producing and checking
// bytes is not counted as the client's time on the UI loop.
#pragma once

#include <glib.h>

#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "tests/support/standin_service.h"

namespace benchsupport {

class StandinThread {
 public:
  // `setUp` runs on the service's thread once the service exists (to attach the area's
  // handlers); `tearDown` there before the service goes.
  explicit StandinThread(std::function<void(standin::StandinService&)> setUp = {},
                         std::function<void()> tearDown = {})
      : tearDown_(std::move(tearDown)) {
    std::promise<void> ready;
    thread_ = std::thread([this, &ready, &setUp] {
      context_ = g_main_context_new();
      g_main_context_push_thread_default(context_);
      service_ = std::make_unique<standin::StandinService>();
      if (setUp) setUp(*service_);
      loop_ = g_main_loop_new(context_, FALSE);
      ready.set_value();
      g_main_loop_run(loop_);
      if (tearDown_) tearDown_();
      service_.reset();
      g_main_loop_unref(loop_);
      g_main_context_pop_thread_default(context_);
      g_main_context_unref(context_);
    });
    ready.get_future().wait();
  }
  ~StandinThread() {
    run([this] { g_main_loop_quit(loop_); });
    thread_.join();
  }
  StandinThread(const StandinThread&) = delete;
  StandinThread& operator=(const StandinThread&) = delete;

  // Runs fn on the service's thread and waits for it.
  void run(std::function<void()> fn) {
    std::promise<void> done;
    auto job = [&] {
      fn();
      done.set_value();
    };
    g_main_context_invoke(
        context_,
        [](gpointer p) -> gboolean {
          (*static_cast<decltype(job)*>(p))();
          return G_SOURCE_REMOVE;
        },
        &job);
    done.get_future().wait();
  }
  standin::StandinService& service() { return *service_; }

 private:
  std::function<void()> tearDown_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::unique_ptr<standin::StandinService> service_;
};

}  // namespace benchsupport
