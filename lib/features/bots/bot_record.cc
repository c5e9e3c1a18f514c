/*
 * Turns the console's answer texts into values the pages can show, without throwing on odd shapes.
 * Answer readers pass through successfulAnswer first, so an empty optional means "not a success"
 * while an empty container means "success with nothing in it". Field readers go through member,
 * which makes an absent key and a non-object look the same. The remaining functions put together
 * the addresses that carry a token and mask them for display.
 */
#include "features/bots/bot_record.h"

#include <cctype>

#include "core/api/api_client.h"
#include "core/config/settings.h"
#include "core/text/json_text.h"

namespace bots {

namespace {

constexpr char kSubscribePath[] = "/subscribe?token=";
// No leading slash, unlike the subscribe path: it is appended directly to the API base, which has
// to end in one.
constexpr char kSendPath[] = "open-apis/v1/bot/send?token=";
constexpr char kMaskDots[] = "••••••••••••";

// The pointer leads into `object` and is valid only while that value lives unchanged. A key
// holding JSON null gives a non-null pointer, so callers still check the type.
const nlohmann::json* member(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// One sign is allowed and the rest must be digits: "+7" gives 7, while "-", "1.5" and " 7" give
// none.
std::optional<std::int64_t> wholeDecimal(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    // std::isdigit is undefined for negative values, which a plain char can hold for bytes of
    // non-ASCII text.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isdigit(c)) return std::nullopt;
    // Tested before multiplying, because signed overflow is undefined. After 922337203685477580 a
    // 7 still fits, as (INT64_MAX - 7) / 10 is that same number; with an 8 the limit is one lower
    // and the text is refused.
    if (value > (INT64_MAX - (c - '0')) / 10) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return text[0] == '-' ? -value : value;
}

}  // namespace

std::optional<nlohmann::json> successfulAnswer(const std::string& body) {
  nlohmann::json answer = core::parseJson(body);
  if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
  const nlohmann::json* code = member(answer, "code");
  if (!code || !code->is_number_integer() || code->get<std::int64_t>() != kAnswerSuccess) {
    return std::nullopt;
  }
  return answer;
}

// The code is not looked at, so the msg of a successful answer is returned too. An unreadable body
// is no object, so member finds nothing and the fallback is used.
std::string answerMessage(const std::string& body, const std::string& fallback) {
  nlohmann::json answer = core::parseJson(body);
  const nlohmann::json* msg = member(answer, "msg");
  if (!msg || !msg->is_string() || msg->get_ref<const std::string&>().empty()) return fallback;
  return msg->get<std::string>();
}

std::optional<std::vector<nlohmann::json>> myBotsOf(const std::string& body) {
  auto answer = successfulAnswer(body);
  if (!answer) return std::nullopt;
  std::vector<nlohmann::json> bots;
  const nlohmann::json* data = member(*answer, "data");
  const nlohmann::json* list = data ? member(*data, "list") : nullptr;
  const nlohmann::json* rows = list ? member(*list, "bots") : nullptr;
  if (rows && rows->is_array()) {
    for (const nlohmann::json& row : *rows) {
      // Rows of another type are skipped rather than failing the list; the others keep their
      // order.
      if (row.is_object()) bots.push_back(row);
    }
  }
  return bots;
}

std::string recordText(const nlohmann::json& record, const char* key) {
  const nlohmann::json* value = member(record, key);
  if (!value) return "";
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number_integer()) return std::to_string(value->get<std::int64_t>());
  if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
  return "";
}

std::int64_t recordInt(const nlohmann::json& record, const char* key) {
  // A stored 0 and an unusable value look the same to the caller. The number 2 and the text "2"
  // both give 2, as both pass through the text form.
  return wholeDecimal(recordText(record, key)).value_or(0);
}

const std::vector<BotEventType>& botEventTypes() {
  static const std::vector<BotEventType> types = {
      {"消息事件", "普通消息事件", "messageReceiveNormal"},
      {"消息事件", "指令消息事件", "messageReceiveInstruction"},
      {"群相关事件", "加入群事件", "groupJoin"},
      {"群相关事件", "退出群事件", "groupLeave"},
      {"机器人相关事件", "关注机器人事件", "botFollowed"},
      {"机器人相关事件", "取关机器人事件", "botUnfollowed"},
      {"机器人相关事件", "机器人设置消息事件", "botSetting"},
  };
  return types;
}

// An unknown event type is off, and so are true and "1", since neither is a JSON number.
bool eventSwitchOn(const std::map<std::string, nlohmann::json>& statuses,
                   const std::string& eventType) {
  auto it = statuses.find(eventType);
  if (it == statuses.end()) return false;
  const nlohmann::json& v = it->second;
  if (v.is_number_integer()) return v.get<std::int64_t>() == 1;
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() == 1;
  return false;
}

std::optional<std::map<std::string, nlohmann::json>> eventStatusesOf(const std::string& body) {
  auto answer = successfulAnswer(body);
  if (!answer) return std::nullopt;
  std::map<std::string, nlohmann::json> statuses;
  const nlohmann::json* data = member(*answer, "data");
  const nlohmann::json* list = data ? member(*data, "list") : nullptr;
  if (list && list->is_object()) {
    // Values are copied whatever their type; eventSwitchOn judges them later.
    for (auto it = list->begin(); it != list->end(); ++it) statuses[it.key()] = it.value();
  }
  return statuses;
}

nlohmann::ordered_json settingFieldsOf(const nlohmann::json& record) {
  const nlohmann::json* value = member(record, "settingJson");
  // Stands in for an absent or null settingJson, so that both take the normal parsing path;
  // another non-text value returns an empty array below.
  std::string text = "[]";
  if (value && value->is_string()) {
    text = value->get<std::string>();
  } else if (value && !value->is_null()) {
    return nlohmann::ordered_json::array();
  }
  nlohmann::ordered_json fields = core::parseOrderedJson(text);
  if (fields.is_discarded() || !fields.is_array()) return nlohmann::ordered_json::array();
  return fields;
}

std::string websocketAddress(const std::string& token) {
  return "wss://" + core::settings().subscriptionHost + kSubscribePath + token;
}

std::string sendAddressPrefix() {
  return core::ApiClient::instance().json().baseUrl() + kSendPath;
}

std::string sendAddress(const std::string& token) { return sendAddressPrefix() + token; }

std::string maskedSecret(const std::string& secret) { return secret.empty() ? "" : kMaskDots; }

std::string maskedAddress(const std::string& address, const std::string& token) {
  // An empty token would match the end of any address and add dots to it. The size test must come
  // before the subtraction, which is unsigned and would wrap for an address shorter than the
  // token.
  if (token.empty() || address.size() < token.size() ||
      address.compare(address.size() - token.size(), token.size(), token) != 0) {
    return address;
  }
  // With token "abc", an address ending in "?token=abc" keeps everything up to and including
  // "?token=" and then shows the dots.
  return address.substr(0, address.size() - token.size()) + kMaskDots;
}

}  // namespace bots
