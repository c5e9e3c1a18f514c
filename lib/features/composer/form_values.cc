/*
 * Turns a form definition into value records and the records into the JSON text to send.
 * buildFormValueRecords parses the definition and gives each field a starting record through
 * recordFor, whose type branches decide which members exist. The dialog's edits then change those
 * records, checkboxes through setCheckboxStatus, and formJsonOf joins them under their ids.
 */
#include "features/composer/form_values.h"

#include "core/log/log.h"
#include "core/text/json_text.h"

namespace composer {

namespace {

constexpr char kOptionSeparator = '#';
constexpr char kSwitchOn[] = "1";

// propsValue's member as it stands, null when absent.
nlohmann::json propOrNull(const nlohmann::json& props, const char* member) {
  auto it = props.find(member);
  return it == props.end() ? nlohmann::json() : *it;
}

// The two JSON types differ in how they store objects, so the value is converted by writing it out
// and parsing it again. A nested object's members come out sorted by name, the order the source
// type keeps them in.
nlohmann::ordered_json toOrdered(const nlohmann::json& value) {
  return nlohmann::ordered_json::parse(value.dump());
}

// Empty pieces are kept, so positions match the definition: "a##b" gives "a", "" and "b". The
// result has at least one element, even for an empty text.
std::vector<std::string> splitOptions(const std::string& text) {
  std::vector<std::string> out;
  std::string::size_type from = 0;
  while (true) {
    const auto at = text.find(kOptionSeparator, from);
    if (at == std::string::npos) {
      out.push_back(text.substr(from));
      return out;
    }
    out.push_back(text.substr(from, at - from));
    from = at + 1;
  }
}

// The record of one field, or null for a field that gets none.
nlohmann::ordered_json recordFor(const nlohmann::json& field) {
  if (!field.is_object()) return nullptr;
  auto propsIt = field.find("propsValue");
  // A missing or null propsValue counts as an empty object, so the field still gets a record; a
  // propsValue of another kind, such as a list, gets none.
  const nlohmann::json props =
      propsIt == field.end() || propsIt->is_null() ? nlohmann::json::object() : *propsIt;
  if (!props.is_object()) return nullptr;
  const std::string type = formFieldType(field);
  nlohmann::ordered_json r = nlohmann::ordered_json::object();
  auto idIt = field.find("id");
  // The id keeps its JSON type and is null when absent; formJsonOf relies on the member being
  // there.
  r["id"] = idIt == field.end() ? nlohmann::ordered_json() : toOrdered(*idIt);
  r["type"] = type;
  r["label"] = toOrdered(propOrNull(props, "label"));
  if (type == "input") {
    r["value"] = toOrdered(propOrNull(props, "defaultValue"));
  } else if (type == "textarea") {
    r["value"] = "";
  } else if (type == "radio") {
    r["selectIndex"] = -1;
    r["selectValue"] = "";
  } else if (type == "select") {
    r["selectIndex"] = 0;
    // front() has an element to return because splitOptions never gives an empty list.
    r["selectValue"] = formFieldOptions(field).front();
  } else if (type == "switch") {
    const auto value = propOrNull(props, "defaultValue");
    // Only the text "1" turns the switch on; a number 1 or a boolean true leaves it off.
    r["value"] = value.is_string() && value.get<std::string>() == kSwitchOn;
  } else if (type == "checkbox") {
    // One status per option: "a#b#c" starts as three false values.
    const std::size_t n = formFieldOptions(field).size();
    r["selectStatus"] = nlohmann::ordered_json(std::vector<bool>(n, false));
    r["selectValues"] = nlohmann::ordered_json::array();
  } else {
    return nullptr;
  }
  return r;
}

}  // namespace

std::string formFieldType(const nlohmann::json& field) {
  if (!field.is_object()) return "";
  auto it = field.find("type");
  return it != field.end() && it->is_string() ? it->get<std::string>() : "";
}

std::string formPropText(const nlohmann::json& field, const char* member) {
  if (!field.is_object()) return "";
  auto props = field.find("propsValue");
  if (props == field.end() || !props->is_object()) return "";
  auto it = props->find(member);
  return it != props->end() && it->is_string() ? it->get<std::string>() : "";
}

std::vector<std::string> formFieldOptions(const nlohmann::json& field) {
  return splitOptions(formPropText(field, "options"));
}

FormValues buildFormValueRecords(const std::string& customJson) {
  FormValues out;
  if (customJson.empty()) return out;
  // Through the text rule: an ill-formed byte costs that byte, and nesting past the limit is
  // malformed rather than a stack overflow while the fields are copied.
  const auto parsed = core::parseJson(customJson);
  if (!parsed.is_array()) {
    core::appLog("form instruction: the form definition is not a list");
    return out;
  }
  for (const auto& field : parsed) {
    out.fields.push_back(field);
    nlohmann::ordered_json record = recordFor(field);
    if (record.is_null()) {
      // Keeps recordOf in step with fields. For an input, an unknown type and a switch, recordOf
      // becomes 0, -1, 1 and records holds two entries.
      out.recordOf.push_back(-1);
      continue;
    }
    // The index is taken before the push, while the size still equals the new record's position.
    out.recordOf.push_back(static_cast<int>(out.records.size()));
    out.records.push_back(std::move(record));
  }
  return out;
}

std::string formJsonOf(const std::vector<nlohmann::ordered_json>& records) {
  auto form = nlohmann::ordered_json::object();
  for (const auto& record : records) {
    const auto& id = record["id"];
    // An id that is not a text is named by its JSON form, so 7 becomes "7" and a missing id
    // "null".
    form[id.is_string() ? id.get<std::string>() : id.dump()] = record;
  }
  // The replace handler puts a replacement character for ill-formed UTF-8, where the default
  // handler would throw.
  return form.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void setCheckboxStatus(nlohmann::ordered_json& record, const std::vector<std::string>& options,
                       std::size_t index, bool checked) {
  auto& status = record["selectStatus"];
  if (index >= status.size()) return;
  status[index] = checked;
  // The list is rebuilt from the statuses instead of appended to, so it follows option order
  // whatever the order of clicks. With options a, b, c and the first and last checked it is "a",
  // "c".
  auto values = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < status.size() && i < options.size(); ++i) {
    if (status[i].get<bool>()) values.push_back(options[i]);
  }
  record["selectValues"] = std::move(values);
}

}  // namespace composer
