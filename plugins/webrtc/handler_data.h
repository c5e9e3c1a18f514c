// The data an object's GLib handlers share: a weak reference to the object.
#pragma once

#include <glib-object.h>

#include <atomic>
#include <memory>

namespace plugins::webrtc {

// Disconnecting does not wait for a handler already running on a streaming thread, so the
// data cannot go with the owner: each closure holds a reference and the last one frees it.
template <typename T>
class HandlerData {
 public:
  explicit HandlerData(std::weak_ptr<T> target) : target_(std::move(target)) {}

  static std::shared_ptr<T> lock(gpointer data) {
    return static_cast<HandlerData*>(data)->target_.lock();
  }
  static std::weak_ptr<T> weak(gpointer data) { return static_cast<HandlerData*>(data)->target_; }

  void connect(gpointer instance, const char* signal, GCallback callback) {
    refs_.fetch_add(1, std::memory_order_relaxed);
    g_signal_connect_data(instance, signal, callback, this, &HandlerData::drop, GConnectFlags(0));
  }

  // The owner's reference, after it disconnected the handlers.
  void release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  static void drop(gpointer data, GClosure*) { static_cast<HandlerData*>(data)->release(); }

  std::weak_ptr<T> target_;
  std::atomic<int> refs_{1};
};

}  // namespace plugins::webrtc
