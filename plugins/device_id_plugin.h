// Device identifiers. Both kinds answer an application-specific keyed hash of the machine
// id, one key per kind, so neither ever reveals the machine id itself and the two differ.
//   channel "device_info",      method "getDeviceId"   (first kind)
//   channel "unique_device_id", method "getUniqueId"   (second kind, read by the API client)
#pragma once

#include <memory>
#include <string>

#include "engine/engine.h"

namespace plugins {

inline constexpr const char* kDeviceInfoChannel = "device_info";
inline constexpr const char* kUniqueDeviceIdChannel = "unique_device_id";
inline constexpr const char* kDefaultMachineIdPath = "/etc/machine-id";

// HMAC-SHA256 of the trimmed machine id under `key`, in lower-case hex; "" when the id is empty.
std::string keyedMachineHash(const std::string& machineId, const std::string& key);

class DeviceIdPlugin {
 public:
  enum class Kind { App, Unique };
  DeviceIdPlugin(std::shared_ptr<engine::Messenger> messenger, Kind kind,
                 std::string machineIdPath = kDefaultMachineIdPath);

 private:
  engine::MethodChannel channel_;
  Kind kind_;
  std::string machineIdPath_;
};

void deviceInfoPluginRegister(engine::Registrar& registrar);
void uniqueDeviceIdPluginRegister(engine::Registrar& registrar);

}  // namespace plugins
