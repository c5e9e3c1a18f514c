// The media devices in the W3C media-device form ({deviceId, label, kind "audioinput" |
// "videoinput" | "audiooutput"}) from GStreamer's device monitor, and a change report
// whenever one comes or goes. With the capture source "test" the list holds the test
// sources' devices instead, which a test may add to or take from. Main thread only.
#pragma once

#include <gst/gst.h>

#include <functional>
#include <string>

#include "engine/value.h"

namespace plugins::webrtc {

class DeviceList {
 public:
  using ChangeSink = std::function<void(engine::ValueList devices)>;
  explicit DeviceList(ChangeSink changed);
  ~DeviceList();
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;

  void setCaptureSource(const std::string& source);
  engine::ValueList devices();
  // Test hooks (test devices only): false when the source is not "test" or nothing changed.
  bool addTestDevice(const std::string& kind, const std::string& deviceId,
                     const std::string& label);
  bool removeTestDevice(const std::string& deviceId);

 private:
  void startMonitor();
  void stopMonitor();
  static gboolean onBusMessage(GstBus*, GstMessage* message, gpointer self);

  ChangeSink changed_;
  bool test_ = false;
  engine::ValueList testDevices_;
  GstDeviceMonitor* monitor_ = nullptr;
  guint busWatch_ = 0;
};

}  // namespace plugins::webrtc
