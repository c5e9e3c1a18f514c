// An LLM bot's stored settings: the three requests of the settings page and the records it
// reads and writes.
//
//   std::string body = co_await bots::getLlmSettingRefInfo(botId);   // "" on any failure
//   std::string list = co_await bots::getLlmSettingList();
//   std::string saved = co_await bots::saveLlmSettings(request);
//
// The stored texts `key`, `paramJson` and `mcpJson` are written by writeLlmJson: compact,
// members in insertion order, UTF-8 as it is. Variables and MCP entries keep every member
// they were decoded with, so members this client does not know survive a load and a save.
// The requests log a failure without its body: the answers and the saved text carry API
// keys and MCP authorisation headers.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace bots {

inline constexpr char kLlmRefInfoPath[] = "v1/bot/llm/llm-setting-ref-info";
inline constexpr char kLlmSettingListPath[] = "v1/bot/llm/llm-setting-list";
inline constexpr char kLlmSavePath[] = "v1/bot/llm/llm-save";

inline constexpr char kCustomVendorName[] = "自定义";
inline constexpr std::int64_t kCustomVendorId = -1;
inline constexpr char kCustomVendorParams[] = R"([{"name": "API Key", "type": "input"}])";
inline constexpr char kCustomVendorIconKey[] = "model-other.png";
inline constexpr int kMaxHistoryCount = 20;

using JsonObject = nlohmann::ordered_json;

// The compact JSON text of everything the settings page stores or sends.
std::string writeLlmJson(const JsonObject& value);

// The text of member `key` of an object; "" when missing or not a text.
std::string jsonText(const JsonObject& object, const char* key);
// The integer of member `key` (a number, or a text of digits); `fallback` otherwise.
std::int64_t jsonInt(const JsonObject& object, const char* key, std::int64_t fallback = 0);

// The `data` of the stored-settings answer.
struct LlmBotSetting {
  std::int64_t id = 0;
  std::int64_t isBigModel = 0;
  std::int64_t isNeedReply = 1;
  std::int64_t llmId = 0;
  std::string llmName;
  std::string llmModelName;
  std::string key;
  std::string prompt;
  std::string llmBaseUrl;
  std::int64_t historyCount = 0;
  std::string paramJson;
  std::string mcpJson;
};
LlmBotSetting llmBotSettingFromJson(const JsonObject& data);

struct LlmModelOption {
  std::string name;
  std::string tag;
};

struct LlmVendor {
  std::int64_t id = 0;
  std::optional<std::string> name;
  std::optional<std::string> params;  // JSON text of [{name, type}]
  std::int64_t parentId = 0;
  std::string icon;
  // The models; absent when `subItems` is missing, not a list, or the text "null".
  std::optional<std::vector<LlmModelOption>> subItems;
  bool subItemsNullText = false;  // `subItems` was the text "null"

  std::string displayName() const { return name.value_or(""); }
};
LlmVendor llmVendorFromJson(const JsonObject& entry);
// The built-in vendor appended to the service's list; its icon on the image CDN host.
LlmVendor customLlmVendor();

// Decodes a vendor's `params`: the names in order, each once. Nothing when the text is no
// array (elements that are no object or have no text `name` are skipped).
std::optional<std::vector<std::string>> llmParamNames(const std::string& params);

// One prompt variable: the object as decoded or as the variable editor made it.
struct LlmVariable {
  JsonObject fields = JsonObject::object();

  std::string id() const { return jsonText(fields, "id"); }
  std::string name() const { return jsonText(fields, "name"); }
  std::string label() const { return jsonText(fields, "label"); }
  std::string type() const { return jsonText(fields, "type"); }
  std::string options() const { return jsonText(fields, "options"); }
  bool hasId() const { return !id().empty(); }
};

// One MCP server: `id`, `name` and `config` (the configuration as a JSON text).
struct McpServerEntry {
  JsonObject fields = JsonObject::object();

  std::string id() const { return jsonText(fields, "id"); }
  std::string name() const { return jsonText(fields, "name"); }
  std::string config() const { return jsonText(fields, "config"); }
  bool hasId() const { return !id().empty(); }
};

// A stored array of objects; nothing when the text is no JSON array of objects.
std::optional<std::vector<JsonObject>> decodeObjectArray(const std::string& text);
// A stored object; nothing when the text is no JSON object.
std::optional<JsonObject> decodeObject(const std::string& text);

std::string variablesJson(const std::vector<LlmVariable>& variables);
std::string mcpEntriesJson(const std::vector<McpServerEntry>& entries);

// The body of a save, members in the order the service reads them.
struct LlmSaveRequest {
  std::string botId;
  std::int64_t isBigModel = 0;
  std::int64_t llmId = 0;
  std::string key;
  std::string prompt;
  std::string paramJson;
  std::string mcpJson;
  std::string llmName;
  std::string llmModelName;
  std::string llmBaseUrl;
  std::int64_t isNeedReply = 1;
  std::int64_t historyCount = 0;
};
JsonObject llmSaveBody(const LlmSaveRequest& request);

core::Task<std::string> getLlmSettingRefInfo(std::string botId);
core::Task<std::string> getLlmSettingList();
core::Task<std::string> saveLlmSettings(LlmSaveRequest request);

}  // namespace bots
