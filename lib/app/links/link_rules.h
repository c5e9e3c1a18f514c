// The small rules of the link opener, apart from any widget or channel: which texts are
// external addresses, which address may carry the session token, how ids and chat type
// codes read.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/proto/enums.pb.h"

namespace app {

// A text starting with neither "http://" nor "https://" gets "https://" in front, so only
// web addresses reach the desktop's launcher ("file:///x" -> "https://file:///x").
std::string externalAddress(const std::string& text);

// True when the parsed address has scheme https and a host equal to `host` (no prefix or
// user-info tricks: "https://<host>.evil.example" and "https://<host>@evil" are not it).
bool isHttpsAddressOfHost(const std::string& address, const std::string& host);

// The query parameters of an address; none when the text does not parse as one.
std::optional<std::map<std::string, std::string>> queryParameters(const std::string& address);

// A decimal integer (digits only, optional leading '-', fits 64 bits); none otherwise.
std::optional<std::int64_t> parseDecimalId(const std::string& text);

// Share links: "1" user, "2" group, "3" bot. App-scheme links: "user", "group", "bot".
// Anything else is a user.
proto::ChatType chatTypeFromCode(const std::string& code);
proto::ChatType chatTypeFromName(const std::string& name);

}  // namespace app
