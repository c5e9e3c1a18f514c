/*
 * Reads and changes what a bot may do in a group. The two request coroutines return the raw answer
 * body, and separate plain functions interpret it: readBotGroupPermissions yields either the
 * records or a prefixed failure text, permissionEditAccepted a yes or no. Bad answers thus come
 * back as values.
 */
#include "features/groups/group_bot_permission.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "core/api/quiet_post.h"
#include "features/groups/group_settings.h"
#include "core/text/json_text.h"

namespace groups {

namespace {

constexpr char kRefusedPrefix[] = "Exception: ";
constexpr char kFormatPrefix[] = "FormatException: ";

std::string permFormatFailure(const char* reason) { return std::string(kFormatPrefix) + reason; }

bool permTextField(const nlohmann::json& record, const char* key) {
  auto it = record.find(key);
  return it != record.end() && it->is_string();
}

}  // namespace

core::Task<std::string> getBotGroupPermissions(std::string botId, std::string groupId) {
  nlohmann::ordered_json body = {{"botId", std::move(botId)}, {"groupId", std::move(groupId)}};
  auto call = core::postJsonOrEmpty(kBotPermissionGetPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> editBotGroupPermissions(std::string botId, std::string groupId,
                                                std::string key, bool enabled) {
  nlohmann::ordered_json changes = nlohmann::ordered_json::object();
  // The key becomes a field name, so only the one switched permission is sent, for example
  // {"permissions": {"k": true}} for key "k".
  changes[key] = enabled;
  nlohmann::ordered_json body = {
      {"botId", std::move(botId)}, {"groupId", std::move(groupId)}, {"permissions", changes}};
  auto call = core::postJsonOrEmpty(kBotPermissionEditPath, std::move(body));
  co_return co_await std::move(call);
}

PermissionLoad readBotGroupPermissions(const std::string& body) {
  const auto answer = core::parseJson(body);
  if (!answer.is_object()) return permFormatFailure(kPermissionUnreadable);
  const std::optional<SettingAnswer> envelope = readSettingAnswer(body);
  if (!envelope || !envelope->ok()) {
    // The service's own message wins when it is present and not empty; otherwise the general text
    // is used. A msg of "no access" comes back as "Exception: no access".
    const std::string msg = envelope && envelope->msg && !envelope->msg->empty() ? *envelope->msg : kPermissionLoadFailed;
    return kRefusedPrefix + msg;
  }
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return permFormatFailure(kPermissionListMissing);
  auto list = data->find("permissions");
  if (list == data->end() || !list->is_array()) return permFormatFailure(kPermissionListMissing);
  std::vector<BotGroupPermission> records;
  for (const nlohmann::json& entry : *list) {
    // The order matters: permTextField must confirm the key before entry["key"] is read, since
    // operator[] on a const object requires the member to exist. One bad record rejects the whole
    // answer, so no permission is silently left out.
    if (!entry.is_object() || !permTextField(entry, "key") || entry["key"].get<std::string>().empty() ||
        !permTextField(entry, "name") || !permTextField(entry, "description")) {
      return permFormatFailure(kPermissionBadRecord);
    }
    auto enabled = entry.find("enabled");
    if (enabled == entry.end() || !enabled->is_boolean()) return permFormatFailure(kPermissionBadRecord);
    records.push_back({entry["key"].get<std::string>(), entry["name"].get<std::string>(),
                       entry["description"].get<std::string>(), enabled->get<bool>()});
  }
  return records;
}

bool permissionEditAccepted(const std::string& body) {
  const std::optional<SettingAnswer> answer = readSettingAnswer(body);
  // An answer from which no envelope can be read counts as not accepted.
  return answer && answer->ok();
}

}  // namespace groups
