// Back-pressure for the messages a connection receives. webrtcbin hands every SCTP message
// on through queues without bound (sctpdec's per-stream queue, its own task queue), so a
// reader that falls behind cannot slow the peer from a message handler. The one place that
// can is the thread that feeds the connection's SCTP packets in: while it waits, the
// association's window closes and the sender's buffer fills.
//
// A channel that asks for a receive window of N bytes has each received message hold its
// size until the application releases it; while any such channel of the connection holds
// N or more, the gate stops that thread before its next packet. Messages already past the
// gate still arrive, so a window is a bound give or take what was in flight. A channel
// without a window never holds. Every method is thread-safe.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace plugins::webrtc {

class ReceiveGate : public std::enable_shared_from_this<ReceiveGate> {
 public:
  // Stops the SCTP input of every sctpdec that is added below `pipeline` from now on.
  void watch(GstElement* pipeline);

  // `bytes` 0 takes the window away and frees what its channel held.
  void setWindow(const void* channel, std::int64_t bytes);
  // What a message of `bytes` now holds of its channel's window: 0 without a window.
  std::int64_t occupy(const void* channel, std::int64_t bytes);
  void release(const void* channel, std::int64_t bytes);
  void forget(const void* channel) { setWindow(channel, 0); }
  // For good: nothing waits any more (before the pipeline stops, so it can join).
  void shut();

  bool holding() const { return blocked_.load(std::memory_order_acquire); }
  // The packet thread: returns once no window is full or the gate is shut.
  void pass();

 private:
  struct Window {
    std::int64_t size = 0;
    std::int64_t held = 0;
  };
  void updateLocked();
  static void onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data);
  static GstPadProbeReturn onPacket(GstPad*, GstPadProbeInfo*, gpointer data);

  std::mutex mutex_;
  std::condition_variable opened_;
  std::map<const void*, Window> windows_;
  bool shut_ = false;
  std::atomic<bool> blocked_{false};
};

}  // namespace plugins::webrtc
