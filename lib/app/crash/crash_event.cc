#include "app/crash/crash_event.h"

#include <glib.h>

#include <memory>

#include "core/text/json_text.h"

namespace app {

namespace {
constexpr const char* kPlatform = "native";
constexpr const char* kOsName = "Linux";
// The server fills in the sender's address when asked to.
constexpr const char* kAutoAddress = "{{auto}}";
}  // namespace

std::string scrubSecrets(std::string text, const std::vector<std::string>& secrets) {
  for (const auto& secret : secrets) {
    if (secret.empty()) continue;
    for (auto pos = text.find(secret); pos != std::string::npos;
         pos = text.find(secret, pos + std::char_traits<char>::length(kFilteredText))) {
      text.replace(pos, secret.size(), kFilteredText);
    }
  }
  return text;
}

std::string newEventId() {
  std::unique_ptr<char, decltype(&g_free)> uuid(g_uuid_string_random(), g_free);
  std::string id;
  for (const char* p = uuid.get(); *p; ++p) {
    if (*p != '-') id += *p;
  }
  return id;
}

std::string utcTimestamp() {
  GDateTime* now = g_date_time_new_now_utc();
  std::unique_ptr<char, decltype(&g_free)> text(g_date_time_format(now, "%Y-%m-%dT%H:%M:%S.%fZ"),
                                                g_free);
  g_date_time_unref(now);
  return text ? text.get() : "";
}

nlohmann::json buildEventJson(const CrashEvent& event, const ReportContext& context,
                              const std::string& eventId, const std::string& timestamp) {
  nlohmann::json j;
  j["event_id"] = eventId;
  j["timestamp"] = timestamp;
  j["platform"] = kPlatform;
  j["level"] = event.level;
  j["release"] = context.release;
  j["environment"] = context.environment;
  j["contexts"]["os"]["name"] = kOsName;
  if (!event.message.empty()) {
    j["message"]["formatted"] = scrubSecrets(event.message, context.secrets);
  }
  if (!event.exceptionType.empty() || !event.exceptionValue.empty()) {
    nlohmann::json ex;
    ex["type"] = event.exceptionType;
    ex["value"] = scrubSecrets(event.exceptionValue, context.secrets);
    j["exception"]["values"] = nlohmann::json::array({ex});
  }
  nlohmann::json user = nlohmann::json::object();
  if (!context.userId.empty()) user["id"] = context.userId;
  if (context.sendDefaultPii) {
    user["ip_address"] = kAutoAddress;
    if (!context.hostName.empty()) j["server_name"] = context.hostName;
  }
  if (!user.empty()) j["user"] = user;
  return j;
}

std::string buildEnvelope(const nlohmann::json& event, const Dsn& dsn, const std::string& sdkName,
                          const std::string& sdkVersion, const std::string& sentAt) {
  nlohmann::json header;
  header["event_id"] = event.value("event_id", "");
  header["dsn"] = dsn.text;
  header["sent_at"] = sentAt;
  header["sdk"] = {{"name", sdkName}, {"version", sdkVersion}};
  const std::string payload = core::dumpJson(event);
  nlohmann::json item;
  item["type"] = "event";
  item["length"] = payload.size();
  item["content_type"] = "application/json";
  return core::dumpJson(header) + "\n" + core::dumpJson(item) + "\n" + payload + "\n";
}

}  // namespace app
