/*
 * Turns a press into a submit message and reads such a message back. actionMessageOf builds the
 * action, submitMessageOf wraps it as text inside a data part, and onSurfaceSubmit unwraps each
 * part through readInteractionPart, traces its shape and passes the action to the reporter. The
 * action is thus encoded twice as JSON and has to be parsed twice. The helpers at the top reduce
 * values to kinds and keys, which is how the form values of the context stay out of the trace.
 */
#include "features/agent_cards/agent_action_trace.h"

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/log/log.h"
#include "core/text/json_text.h"


namespace agent_cards {

namespace {

template <class J>
const char* reportKindOf(const J& v) {
  switch (v.type()) {
    case nlohmann::detail::value_t::null: return "null";
    case nlohmann::detail::value_t::object: return "object";
    case nlohmann::detail::value_t::array: return "array";
    case nlohmann::detail::value_t::string: return "string";
    case nlohmann::detail::value_t::boolean: return "boolean";
    case nlohmann::detail::value_t::discarded: return "discarded";
    // Integers, unsigned integers and floating-point numbers are separate types in the library and
    // share this one name.
    default: return "number";
  }
}

// The shape of a value without its values: objects keep their keys, arrays their length,
// everything else its kind.
template <class J>
nlohmann::ordered_json reportShapeOf(const J& v) {
  // Objects are followed to any depth, while arrays are not entered. {"name":"Ann","tags":[1,2]}
  // becomes {"name":"string","tags":"array[2]"}.
  if (v.is_object()) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, value] : v.items()) out[key] = reportShapeOf(value);
    return out;
  }
  if (v.is_array()) return std::string("array[") + std::to_string(v.size()) + "]";
  return reportKindOf(v);
}

template <class J>
std::string reportKeysOf(const J& object) {
  std::string out = "[";
  bool first = true;
  for (const auto& [key, value] : object.items()) {
    // Only keys are joined, so {"a":1,"b":2} gives "[a, b]" and an empty object "[]".
    out += (first ? "" : ", ") + key;
    first = false;
  }
  return out + "]";
}

// Identifiers the agent gave (names, ids, times), written out; never user input.
template <class J>
std::string reportIdText(const J& action, const char* key) {
  auto it = action.find(key);
  // A missing key and a JSON null look the same in the trace: both read "null".
  if (it == action.end()) return "null";
  return it->is_string() ? it->template get<std::string>() : it->dump();
}

}  // namespace

void printTraceLine(const std::string& line) { core::appLog(line); }

nlohmann::ordered_json actionMessageOf(const a2ui::SubmitEvent& event) {
  const auto now = std::chrono::system_clock::now();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // ISO 8601 in UTC with milliseconds, as the standard's clients write it.
  GDateTime* t = g_date_time_new_from_unix_utc(ms / 1000);
  gchar* base = g_date_time_format(t, "%Y-%m-%dT%H:%M:%S");
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%s.%03dZ", base, static_cast<int>(ms % 1000));
  // The formatted text and the time object belong to this function and are released once the stamp
  // holds its own copy.
  g_free(base);
  g_date_time_unref(t);
  nlohmann::ordered_json context = nlohmann::ordered_json::object();
  // A context that is not an object is replaced by the empty one, so readers find an object under
  // this key.
  if (event.context.is_object()) {
    for (const auto& [key, value] : event.context.items()) context[key] = value;
  }
  nlohmann::ordered_json action = {{"name", event.name},
                                   {"surfaceId", event.surfaceId},
                                   {"sourceComponentId", event.sourceComponentId},
                                   {"timestamp", stamp},
                                   {"context", std::move(context)}};
  nlohmann::ordered_json message = {{"version", "v0.9"}, {"action", std::move(action)}};
  // The key is left out when the event has no data model, so its absence means that none was sent.
  if (!event.dataModel.is_null()) message["metadata"] = {{"a2uiClientDataModel", event.dataModel}};
  return message;
}

SubmitMessage submitMessageOf(const a2ui::SubmitEvent& event) {
  SubmitMessage message;
  // The inner dump() makes the action a JSON string, not a nested object, which is the form
  // readInteractionPart asks for.
  nlohmann::ordered_json part = {{"interaction", actionMessageOf(event).dump()}};
  message.parts.push_back({kDataPartKind, part.dump()});
  return message;
}

std::optional<std::string> readInteractionPart(const SubmitPart& part) {
  // The length is passed because the bytes need not end at a nul; with a given length, a nul byte
  // among them fails the check as well.
  if (!g_utf8_validate(part.bytes.data(), static_cast<gssize>(part.bytes.size()), nullptr)) {
    return std::nullopt;
  }
  const auto parsed = core::parseJson(part.bytes);
  // Covers text that does not parse too, since a discarded value is not an object.
  if (!parsed.is_object()) return std::nullopt;
  auto it = parsed.find("interaction");
  if (it == parsed.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void onSurfaceSubmit(const SubmitMessage& message, const ActionReporter& report) {
  printTraceLine("===== A2UI 按钮事件 =====");
  printTraceLine("Role: " + message.role);
  printTraceLine("Parts count: " + std::to_string(message.parts.size()));
  for (const auto& part : message.parts) {
    printTraceLine("Part type: " + part.kind);
    if (part.kind != kDataPartKind) {
      printTraceLine(std::string("  Part is not ") + kDataPartKind);
      // A part of another kind is passed over and the loop goes on, unlike an unreadable data
      // part, which ends it.
      continue;
    }
    const auto interaction = readInteractionPart(part);
    if (!interaction) {
      // A part that is not an interaction ends the event: nothing of it is reported.
      printTraceLine("  解析 interaction JSON 失败: data part without an interaction text");
      break;
    }
    printTraceLine("Raw interaction string: (" + std::to_string(interaction->size()) + " bytes)");
    // The try block covers one part: bad JSON, a wrong type or a throwing reporter is traced, and
    // the next part is still read.
    try {
      const auto parsed = core::parseOrderedJson(*interaction);
      if (parsed.is_discarded()) throw std::runtime_error("the interaction is not JSON");
      printTraceLine("Parsed interaction JSON: " + reportShapeOf(parsed).dump());
      if (!parsed.is_object()) continue;
      printTraceLine("Keys: " + reportKeysOf(parsed));
      auto found = parsed.find("action");
      if (found == parsed.end()) {
        printTraceLine("  ⚠️ 没有 action 字段，检查 JSON 结构");
        continue;
      }
      if (!found->is_object()) throw std::runtime_error("action is not an object");
      const nlohmann::ordered_json& action = *found;
      printTraceLine("  Action name: " + reportIdText(action, "name"));
      printTraceLine("  Source component: " + reportIdText(action, "sourceComponentId"));
      printTraceLine("  Surface ID: " + reportIdText(action, "surfaceId"));
      printTraceLine("  Timestamp: " + reportIdText(action, "timestamp"));
      // A missing context becomes null, so its type and shape are both traced as "null" and the
      // key listing is skipped.
      const nlohmann::ordered_json context = action.value("context", nlohmann::ordered_json());
      printTraceLine(std::string("  Context type: ") + reportKindOf(context));
      printTraceLine("  Context (表单字段值): " + reportShapeOf(context).dump());
      if (context.is_object() && !context.empty()) {
        printTraceLine("  Context keys: " + reportKeysOf(context));
        for (const auto& [key, value] : context.items()) {
          printTraceLine("    " + key + ": " + reportShapeOf(value).dump());
        }
      } else if (context.is_object()) {
        printTraceLine("  ⚠️ Context 为空！需要在按钮的 action.event.context 中定义要收集的字段");
        printTraceLine(R"(  示例: "context": {"name": {"$data": "nameField.value"}})");
      }
      // Calling an empty std::function would throw, so without a reporter the action is only
      // traced. The reporter gets the interaction text as it came, not a new dump of it.
      if (report) report(action, *interaction);
    } catch (const std::exception& e) {
      printTraceLine(std::string("  解析 interaction JSON 失败: ") + e.what());
      printTraceLine("  Stack: (not available)");
    }
  }
  printTraceLine("=========================");
}

}  // namespace agent_cards
