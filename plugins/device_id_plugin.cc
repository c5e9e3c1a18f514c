#include "plugins/device_id_plugin.h"

#include <glib.h>

namespace plugins {

namespace {

constexpr const char* kAppKindKey = "larkbay/device-id/app";
constexpr const char* kUniqueKindKey = "larkbay/device-id/unique";

bool readMachineId(const std::string& path, std::string& out) {
  gchar* contents = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, nullptr, nullptr)) return false;
  out = g_strstrip(contents);
  g_free(contents);
  return !out.empty();
}

}  // namespace

std::string keyedMachineHash(const std::string& machineId, const std::string& key) {
  if (machineId.empty()) return "";
  gchar* hex = g_compute_hmac_for_string(G_CHECKSUM_SHA256,
                                         reinterpret_cast<const guchar*>(key.data()), key.size(),
                                         machineId.c_str(), static_cast<gssize>(machineId.size()));
  std::string result = hex;
  g_free(hex);
  return result;
}

DeviceIdPlugin::DeviceIdPlugin(std::shared_ptr<engine::Messenger> messenger, Kind kind,
                               std::string machineIdPath)
    : channel_(std::move(messenger),
               kind == Kind::App ? kDeviceInfoChannel : kUniqueDeviceIdChannel,
               engine::Side::Platform),
      kind_(kind),
      machineIdPath_(std::move(machineIdPath)) {
  const char* method = kind_ == Kind::App ? "getDeviceId" : "getUniqueId";
  channel_.setMethodCallHandler(
      [this, method](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
        if (call.method != method) {
          r->notImplemented();
          return;
        }
        std::string machineId;
        if (!readMachineId(machineIdPath_, machineId)) {
          r->error("unavailable", "no machine id at " + machineIdPath_);
          return;
        }
        r->success(keyedMachineHash(machineId, kind_ == Kind::App ? kAppKindKey : kUniqueKindKey));
      });
}

void deviceInfoPluginRegister(engine::Registrar& registrar) {
  registrar.keepAlive(
      std::make_shared<DeviceIdPlugin>(registrar.messenger(), DeviceIdPlugin::Kind::App));
}

void uniqueDeviceIdPluginRegister(engine::Registrar& registrar) {
  registrar.keepAlive(
      std::make_shared<DeviceIdPlugin>(registrar.messenger(), DeviceIdPlugin::Kind::Unique));
}

}  // namespace plugins
