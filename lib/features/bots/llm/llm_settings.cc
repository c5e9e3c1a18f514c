/*
 * Translates between the server's JSON and the bot settings types, and sends the requests for
 * reading and saving them. Reading is lenient: a missing or mistyped field falls back to a
 * default, so one bad field doesn't spoil the rest. The decoders for nested JSON text are stricter
 * and answer nullopt when the outer shape is wrong. The request functions return the answer as raw
 * text and leave its parsing to the caller.
 */
#include "features/bots/llm/llm_settings.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <set>
#include <utility>

#include "core/api/api_client.h"
#include "core/api/quiet_post.h"
#include "core/config/media_urls.h"
#include "core/text/json_text.h"

namespace bots {

namespace {

constexpr char kNullText[] = "null";

// Accepts numbers and numeric text: 3.9 is cut to 3 and "42" gives 42. Booleans, null, arrays and
// objects give nullopt.
std::optional<std::int64_t> intOf(const JsonObject& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) return static_cast<std::int64_t>(value.get<std::uint64_t>());
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // Only a number an int64 holds: the cast of any other is undefined.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // The lower bound is included and the upper is not: -2^63 is an int64, 2^63 is one too many.
    if (std::isfinite(d) && d >= -kLimit && d < kLimit) return static_cast<std::int64_t>(d);
    return std::nullopt;
  }
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    std::int64_t out = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars stops at the first character it can't use, so the end check is what rejects
    // "12abc" or "4.2". A value too large for an int64 sets `ec`.
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return out;
  }
  return std::nullopt;
}

}  // namespace

std::string writeLlmJson(const JsonObject& value) { return core::dumpJson(value); }

std::string jsonText(const JsonObject& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

// The fallback covers a non-object, a missing key and a value intOf() can't read, such as null or
// "abc".
std::int64_t jsonInt(const JsonObject& object, const char* key, std::int64_t fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  return intOf(*it).value_or(fallback);
}

LlmBotSetting llmBotSettingFromJson(const JsonObject& data) {
  LlmBotSetting s;
  s.id = jsonInt(data, "id");
  // An id of 0, which a missing or unreadable id also yields, means there are no stored settings:
  // the other fields are then not read and keep their defaults.
  if (s.id == 0) return s;
  s.isBigModel = jsonInt(data, "isBigModel");
  // A missing value counts as 1 here, unlike the other numbers, which use jsonInt()'s default
  // fallback.
  s.isNeedReply = jsonInt(data, "isNeedReply", 1);
  s.llmId = jsonInt(data, "llmId");
  s.llmName = jsonText(data, "llmName");
  s.llmModelName = jsonText(data, "llmModelName");
  s.key = jsonText(data, "key");
  s.prompt = jsonText(data, "prompt");
  s.llmBaseUrl = jsonText(data, "llmBaseUrl");
  s.historyCount = jsonInt(data, "historyCount");
  s.paramJson = jsonText(data, "paramJson");
  s.mcpJson = jsonText(data, "mcpJson");
  return s;
}

LlmVendor llmVendorFromJson(const JsonObject& entry) {
  LlmVendor v;
  v.id = jsonInt(entry, "id");
  // The const operator[] must not be used with a missing key, hence contains() first. Name and
  // params stay untouched when they are absent or not text, whereas jsonText() turns a missing
  // icon into an empty string.
  if (entry.contains("name") && entry["name"].is_string())
    v.name = entry["name"].get<std::string>();
  if (entry.contains("params") && entry["params"].is_string()) {
    v.params = entry["params"].get<std::string>();
  }
  v.parentId = jsonInt(entry, "parentId");
  v.icon = jsonText(entry, "icon");
  auto sub = entry.find("subItems");
  if (sub != entry.end()) {
    // Three cases are kept apart: an array sets the model list, even an empty one; the text "null"
    // sets only the flag; anything else, a real JSON null included, sets neither. Array elements
    // that aren't objects are dropped.
    if (sub->is_array()) {
      std::vector<LlmModelOption> models;
      for (const auto& m : *sub) {
        if (m.is_object()) models.push_back({jsonText(m, "name"), jsonText(m, "tag")});
      }
      v.subItems = std::move(models);
    } else if (sub->is_string() && sub->get<std::string>() == kNullText) {
      v.subItemsNullText = true;
    }
  }
  return v;
}

LlmVendor customLlmVendor() {
  LlmVendor v;
  v.id = kCustomVendorId;
  v.name = kCustomVendorName;
  v.params = kCustomVendorParams;
  v.parentId = 0;
  v.icon = core::imageUrlForKey(kCustomVendorIconKey);
  return v;
}

// Nullopt means the text is not a JSON array, while an empty list means an array without usable
// names. Names keep the order of their first appearance: b, a, b gives b, a.
std::optional<std::vector<std::string>> llmParamNames(const std::string& params) {
  const JsonObject parsed = core::parseOrderedJson(params);
  if (!parsed.is_array()) return std::nullopt;
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (const auto& element : parsed) {
    if (!element.is_object()) continue;
    auto name = element.find("name");
    if (name == element.end() || !name->is_string()) continue;
    // The set only detects repeats; the vector holds the order, which a set would lose by sorting.
    if (seen.insert(name->get<std::string>()).second) names.push_back(name->get<std::string>());
  }
  return names;
}

std::optional<std::vector<JsonObject>> decodeObjectArray(const std::string& text) {
  const JsonObject parsed = core::parseOrderedJson(text);
  if (!parsed.is_array()) return std::nullopt;
  std::vector<JsonObject> out;
  for (const auto& element : parsed) {
    // One element that isn't an object rejects the whole text, so a caller never receives a
    // silently shortened list. llmParamNames() skips such elements instead.
    if (!element.is_object()) return std::nullopt;
    out.push_back(element);
  }
  return out;
}

std::optional<JsonObject> decodeObject(const std::string& text) {
  JsonObject parsed = core::parseOrderedJson(text);
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

// Writes each variable's whole `fields` object, so keys that this code doesn't know are kept. No
// variables give "[]", not empty text.
std::string variablesJson(const std::vector<LlmVariable>& variables) {
  JsonObject list = JsonObject::array();
  for (const auto& v : variables) list.push_back(v.fields);
  return writeLlmJson(list);
}

std::string mcpEntriesJson(const std::vector<McpServerEntry>& entries) {
  JsonObject list = JsonObject::array();
  for (const auto& e : entries) list.push_back(e.fields);
  return writeLlmJson(list);
}

// The keys are the ones llmBotSettingFromJson() reads, except that the bot is named by botId;
// renaming a key means changing both places.
JsonObject llmSaveBody(const LlmSaveRequest& r) {
  JsonObject body = JsonObject::object();
  body["botId"] = r.botId;
  body["isBigModel"] = r.isBigModel;
  body["llmId"] = r.llmId;
  body["key"] = r.key;
  body["prompt"] = r.prompt;
  body["paramJson"] = r.paramJson;
  body["mcpJson"] = r.mcpJson;
  body["llmName"] = r.llmName;
  body["llmModelName"] = r.llmModelName;
  body["llmBaseUrl"] = r.llmBaseUrl;
  body["isNeedReply"] = r.isNeedReply;
  body["historyCount"] = r.historyCount;
  return body;
}

// The id is taken by value because a coroutine can outlive the caller's string once it suspends.
core::Task<std::string> getLlmSettingRefInfo(std::string botId) {
  JsonObject body = JsonObject::object();
  body["botId"] = std::move(botId);
  auto request = core::postJsonOrEmpty(kLlmRefInfoPath, std::move(body));
  std::string answer = co_await std::move(request);
  co_return answer;
}

core::Task<std::string> getLlmSettingList() {
  try {
    auto request = core::ApiClient::instance().json().post(kLlmSettingListPath, "");
    core::HttpResponse answer = co_await std::move(request);
    co_return std::move(answer.body);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  co_return std::string();
}

// The request is a by-value copy for the same reason as the id in getLlmSettingRefInfo().
core::Task<std::string> saveLlmSettings(LlmSaveRequest request) {
  auto call = core::postJsonOrEmpty(kLlmSavePath, llmSaveBody(request));
  std::string answer = co_await std::move(call);
  co_return answer;
}

}  // namespace bots
