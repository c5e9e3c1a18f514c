/*
 * Answers which microphones, cameras and speakers exist, either from GStreamer's device monitor
 * or, in test mode, from a list kept in memory. The first query outside test mode starts the
 * monitor, so its change reports begin only after devices() was called. From then on a bus watch
 * rebuilds the whole list for a device added or removed and hands it to the change sink. Switching
 * to the test source stops the monitor; switching back leaves it off until the next query.
 */
#include "plugins/webrtc/device_list.h"

#include <utility>

#include "plugins/rtc/media.h"

namespace plugins::webrtc {

namespace {

engine::ValueMap deviceValue(const std::string& id, const std::string& label, const char* kind) {
  return {{"deviceId", id}, {"label", label}, {"kind", std::string(kind)}};
}

engine::ValueList defaultTestDevices() {
  return {deviceValue("test-microphone", "Test microphone", "audioinput"),
          deviceValue("test-camera", "Test camera", "videoinput"),
          deviceValue("test-speaker", "Test speaker", "audiooutput")};
}

// Null means the device fits none of the three kinds, and devices() then leaves it out.
const char* kindOf(GstDevice* device) {
  if (gst_device_has_classes(device, "Audio/Source")) return "audioinput";
  if (gst_device_has_classes(device, "Video/Source")) return "videoinput";
  if (gst_device_has_classes(device, "Audio/Sink")) return "audiooutput";
  return nullptr;
}

// The id a capture pipeline opens the device by: PulseAudio's name, the video node's path.
std::string idOf(GstDevice* device) {
  std::string id;
  if (GstStructure* props = gst_device_get_properties(device)) {
    // The first key present wins: a device with both "device.name" and "device.path" is known by
    // its "device.name".
    for (const char* key : {"device.name", "api.v4l2.path", "device.path", "object.path"}) {
      if (const char* v = gst_structure_get_string(props, key)) {
        id = v;
        break;
      }
    }
    gst_structure_free(props);
  }
  if (id.empty()) {
    gchar* name = gst_device_get_display_name(device);
    id = name ? name : "";
    g_free(name);
  }
  return id;
}

}  // namespace

DeviceList::DeviceList(ChangeSink changed) : changed_(std::move(changed)) {}

DeviceList::~DeviceList() { stopMonitor(); }

void DeviceList::setCaptureSource(const std::string& source) {
  const bool test = source == rtc::kCaptureSourceTest;
  // Naming the same mode again must not reset the list, or devices a test has added would be lost.
  if (test == test_) return;
  test_ = test;
  testDevices_ = test ? defaultTestDevices() : engine::ValueList{};
  if (test) stopMonitor();
}

engine::ValueList DeviceList::devices() {
  if (test_) return testDevices_;
  startMonitor();
  engine::ValueList out;
  GList* list = gst_device_monitor_get_devices(monitor_);
  for (GList* l = list; l; l = l->next) {
    auto* device = GST_DEVICE(l->data);
    const char* kind = kindOf(device);
    gchar* label = gst_device_get_display_name(device);
    if (kind) out.push_back(deviceValue(idOf(device), label ? label : "", kind));
    g_free(label);
  }
  // The list holds a reference to each device, so both the nodes and the references are released
  // here.
  g_list_free_full(list, gst_object_unref);
  return out;
}

void DeviceList::startMonitor() {
  if (monitor_) return;
  monitor_ = gst_device_monitor_new();
  for (const char* c : {"Audio/Source", "Video/Source", "Audio/Sink"}) {
    gst_device_monitor_add_filter(monitor_, c, nullptr);
  }
  GstBus* bus = gst_device_monitor_get_bus(monitor_);
  // The watch keeps a bare pointer to this object, so stopMonitor() has to remove it before the
  // object goes; the destructor relies on that.
  busWatch_ = gst_bus_add_watch(bus, &DeviceList::onBusMessage, this);
  gst_object_unref(bus);
  gst_device_monitor_start(monitor_);
}

void DeviceList::stopMonitor() {
  if (!monitor_) return;
  if (busWatch_) g_source_remove(std::exchange(busWatch_, 0));
  gst_device_monitor_stop(monitor_);
  gst_object_unref(std::exchange(monitor_, nullptr));
}

gboolean DeviceList::onBusMessage(GstBus*, GstMessage* message, gpointer data) {
  auto* self = static_cast<DeviceList*>(data);
  const auto type = GST_MESSAGE_TYPE(message);
  if ((type == GST_MESSAGE_DEVICE_ADDED || type == GST_MESSAGE_DEVICE_REMOVED) && self->changed_) {
    self->changed_(self->devices());
  }
  return G_SOURCE_CONTINUE;
}

bool DeviceList::addTestDevice(const std::string& kind, const std::string& deviceId,
                               const std::string& label) {
  if (!test_ || (kind != "audioinput" && kind != "videoinput" && kind != "audiooutput"))
    return false;
  for (const engine::Value& d : testDevices_) {
    // Ids stay unique in the list, which lets removeTestDevice() address a device by id alone.
    if (d["deviceId"].asString() == deviceId) return false;
  }
  testDevices_.push_back(deviceValue(deviceId, label, kind.c_str()));
  if (changed_) changed_(testDevices_);
  return true;
}

bool DeviceList::removeTestDevice(const std::string& deviceId) {
  if (!test_) return false;
  const auto before = testDevices_.size();
  std::erase_if(testDevices_,
                [&](const engine::Value& d) { return d["deviceId"].asString() == deviceId; });
  // An unchanged size means no device had this id, so no change is reported.
  if (testDevices_.size() == before) return false;
  if (changed_) changed_(testDevices_);
  return true;
}

}  // namespace plugins::webrtc
