// The signed-in clients of the user's account, and forcing one offline.
#pragma once

#include <string>

#include "core/async/task.h"
#include "core/proto/user.pb.h"

namespace account {

inline constexpr const char* kClientsPath = "v1/user/clients";
inline constexpr const char* kDeviceOfflinePath = "v1/user/device-offline";

// GET v1/user/clients on the protobuf client; any error of the request or the parsing
// reaches the caller. The answer carries other devices' session tokens: callers keep only
// what they show (see eraseSecrets).
core::Task<proto::UserClientsResponse> fetchOnlineClients();

// POST v1/user/device-offline {deviceId}; the answer body. A connection failure is logged
// and gives ""; any other error reaches the caller.
core::Task<std::string> postDeviceOffline(std::string deviceId);

// "Android", "iOS", "Windows", "macOS", "Linux", "HamonyOS", "Web"; anything else "Other".
// Exact, case-sensitive comparison.
std::string platformDisplayName(const std::string& platform);

// Overwrites the record's session token in memory, then clears it and the user id.
void eraseSecrets(proto::WSUserLoginData& device);

}  // namespace account
