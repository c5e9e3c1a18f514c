/*
 * Holds back the thread that pushes data into sctpdec while some channel's unreleased bytes fill
 * its window. A pipeline signal finds each new sctpdec and puts a probe on its sink pad; the probe
 * calls pass(), which sleeps while an atomic flag is set. The window methods change the map under
 * the mutex and recompute that flag before unlocking, and those that can clear it also wake the
 * sleepers.
 */
#include "plugins/webrtc/receive_gate.h"

#include <algorithm>
#include <cstring>

namespace plugins::webrtc {

namespace {

// Each probe and handler keeps the gate alive until GStreamer drops it.
std::shared_ptr<ReceiveGate>* copyOf(std::shared_ptr<ReceiveGate> gate) {
  return new std::shared_ptr<ReceiveGate>(std::move(gate));
}

void dropCopy(gpointer data) { delete static_cast<std::shared_ptr<ReceiveGate>*>(data); }
void dropCopyClosure(gpointer data, GClosure*) { dropCopy(data); }

}  // namespace

void ReceiveGate::watch(GstElement* pipeline) {
  g_signal_connect_data(pipeline, "deep-element-added", G_CALLBACK(onElementAdded),
                        copyOf(shared_from_this()), &dropCopyClosure, GConnectFlags(0));
}

void ReceiveGate::onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
  GstElementFactory* factory = gst_element_get_factory(element);
  if (!factory || std::strcmp(GST_OBJECT_NAME(factory), "sctpdec") != 0) return;
  GstPad* sink = gst_element_get_static_pad(element, "sink");
  if (!sink) return;
  // The probe gets a shared_ptr copy of its own, since the signal connection and the probe are
  // torn down at different times and each deletes its copy.
  gst_pad_add_probe(
      sink, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
      &ReceiveGate::onPacket, copyOf(*static_cast<std::shared_ptr<ReceiveGate>*>(data)), &dropCopy);
  gst_object_unref(sink);
}

GstPadProbeReturn ReceiveGate::onPacket(GstPad*, GstPadProbeInfo*, gpointer data) {
  (*static_cast<std::shared_ptr<ReceiveGate>*>(data))->pass();
  return GST_PAD_PROBE_OK;
}

void ReceiveGate::setWindow(const void* channel, std::int64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    if (bytes > 0) {
      // Resizing keeps `held`, so shrinking a window to or below it closes the gate at once.
      windows_[channel].size = bytes;
    } else {
      windows_.erase(channel);
    }
    updateLocked();
  }
  opened_.notify_all();
}

std::int64_t ReceiveGate::occupy(const void* channel, std::int64_t bytes) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(channel);
  if (it == windows_.end() || bytes <= 0) return 0;
  // The message is counted, not refused: with size 100 and held 60, occupying 50 makes 110 and
  // closes the gate until release(50) brings it back to 60.
  it->second.held += bytes;
  updateLocked();
  return bytes;
}

void ReceiveGate::release(const void* channel, std::int64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(channel);
    if (it == windows_.end()) return;
    // Removing a window and setting it again restarts `held` at 0, so releases of older messages
    // could otherwise take it negative and widen the window.
    it->second.held = std::max<std::int64_t>(0, it->second.held - bytes);
    updateLocked();
  }
  opened_.notify_all();
}

void ReceiveGate::shut() {
  {
    std::lock_guard lock(mutex_);
    // Stays set, so a window added later cannot close the gate again.
    shut_ = true;
    windows_.clear();
    updateLocked();
  }
  opened_.notify_all();
}

void ReceiveGate::updateLocked() {
  const bool full = !shut_ && std::any_of(windows_.begin(), windows_.end(), [](const auto& w) {
    return w.second.held >= w.second.size;
  });
  blocked_.store(full, std::memory_order_release);
}

void ReceiveGate::pass() {
  if (!blocked_.load(std::memory_order_acquire)) return;
  std::unique_lock lock(mutex_);
  // Relaxed is enough here because the flag is written with mutex_ held.
  opened_.wait(lock, [this] { return !blocked_.load(std::memory_order_relaxed); });
}

}  // namespace plugins::webrtc
