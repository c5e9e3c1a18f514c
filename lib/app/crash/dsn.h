// A crash-report address (DSN): scheme://publicKey[:secret]@host[:port][/path]/projectId.
#pragma once

#include <optional>
#include <string>

namespace app {

struct Dsn {
  std::string text;  // as configured
  std::string scheme;
  std::string publicKey;
  std::string host;  // with the port when one is given
  std::string path;  // "" or "/prefix"
  std::string projectId;

  // scheme://host/path/api/projectId/envelope/
  std::string envelopeUrl() const;
  // The X-Sentry-Auth header for a client name such as "larkbay/0.1.0".
  std::string authHeader(const std::string& client) const;
};

// None for an empty or malformed address.
std::optional<Dsn> parseDsn(const std::string& text);

}  // namespace app
