// The crash reporter's records in the Sentry envelope format: one event (JSON) in an
// envelope of three lines. Only what is listed here is ever sent: level, message or
// exception type and text, release, environment, the user's id (and, with default
// personal data on, the sender's address and the host name). Secrets such as the session
// token are replaced in every text before it leaves.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/crash/dsn.h"

namespace app {

struct CrashEvent {
  std::string level = "error";  // "fatal", "error", "warning", "info", "debug"
  std::string message;          // a captured message; empty for an exception
  std::string exceptionType;
  std::string exceptionValue;
};

struct ReportContext {
  std::string release;
  std::string environment;
  std::string userId;
  std::string hostName;  // only sent with default personal data
  bool sendDefaultPii = false;
  std::vector<std::string> secrets;  // texts that must not leave (the session token)
};

inline constexpr const char* kFilteredText = "[Filtered]";

// Every occurrence of every non-empty secret replaced.
std::string scrubSecrets(std::string text, const std::vector<std::string>& secrets);

// 32 lower-case hexadecimal digits.
std::string newEventId();
// Now in UTC as RFC 3339 with microseconds.
std::string utcTimestamp();

nlohmann::json buildEventJson(const CrashEvent& event, const ReportContext& context,
                              const std::string& eventId, const std::string& timestamp);

std::string buildEnvelope(const nlohmann::json& event, const Dsn& dsn, const std::string& sdkName,
                          const std::string& sdkVersion, const std::string& sentAt);

}  // namespace app
