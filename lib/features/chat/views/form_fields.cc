/*
 * Turns the JSON answer of a form into display text in two steps. formFields() splits the answer
 * into its field values, and the label and value functions then word one field each.
 * formRowsText() joins those same words into plain lines, so a copied text matches the cells made
 * from the same functions.
 */
#include "features/chat/views/form_fields.h"

#include "core/text/json_text.h"

namespace chat {

namespace {

// A text of the field, or none when the key is missing or not a text.
const std::string* formText(const nlohmann::ordered_json& field, const char* key) {
  if (!field.is_object()) return nullptr;
  auto it = field.find(key);
  if (it == field.end() || !it->is_string()) return nullptr;
  // Points into the field itself, so it is valid only while the field lives unchanged.
  return it->get_ptr<const std::string*>();
}

}  // namespace

std::vector<nlohmann::ordered_json> formFields(const std::string& formJson) {
  std::vector<nlohmann::ordered_json> fields;
  if (formJson.empty() || formJson == "null") return fields;
  nlohmann::ordered_json parsed = core::parseOrderedJson(formJson);
  if (!parsed.is_object()) return fields;  // a discarded parse is not an object either
  // The ordered JSON type keeps the keys in text order, where the plain one would sort them. The
  // keys are dropped, and a value that is no object is kept: it shows as "：" with an empty value.
  for (auto& [key, value] : parsed.items()) fields.push_back(std::move(value));
  return fields;
}

std::string formFieldValueText(const nlohmann::ordered_json& field) {
  const std::string* type = formText(field, "type");
  if (!type) return {};
  if (*type == "input") {
    const std::string* value = formText(field, "value");
    // An empty input stays empty, unlike an empty textarea below, which counts as not filled.
    return value ? *value : kFormNotFilled;
  }
  if (*type == "textarea") {
    const std::string* value = formText(field, "value");
    return value && !value->empty() ? *value : kFormNotFilled;
  }
  if (*type == "radio" || *type == "select") {
    const std::string* value = formText(field, "selectValue");
    return value && !value->empty() ? *value : kFormNotChosen;
  }
  if (*type == "switch") {
    auto it = field.find("value");
    // Only a boolean true counts as yes; a missing value or the text "true" gives 否.
    return it != field.end() && it->is_boolean() && it->get<bool>() ? kFormYes : kFormNo;
  }
  if (*type == "checkbox") {
    std::string joined;
    auto it = field.find("selectValues");
    if (it != field.end() && it->is_array()) {
      bool first = true;
      for (const auto& v : *it) {
        // The flag, not an empty joined text, decides on the separator, so ["", "B"] gives "，B".
        if (!first) joined += "，";
        first = false;
        if (v.is_string()) joined += v.get<std::string>();
      }
    }
    // Only separators: the values were all empty.
    std::string bare = joined;
    for (std::string::size_type at; (at = bare.find("，")) != std::string::npos;) {
      bare.erase(at, std::string("，").size());
    }
    // ["", ""] joins to "，", which is bare once stripped and so counts as not chosen; ["A", ""]
    // keeps its "A，".
    return bare.empty() ? kFormNotChosen : joined;
  }
  return {};
}

std::string formFieldLabelText(const nlohmann::ordered_json& field) {
  const std::string* label = formText(field, "label");
  return (label ? *label : std::string()) + "：";
}

std::string formRowsText(const std::vector<nlohmann::ordered_json>& fields) {
  std::string text;
  for (const auto& field : fields) {
    // Each row adds at least "：", so the text is empty only before the first row.
    if (!text.empty()) text += "\n";
    text += formFieldLabelText(field) + formFieldValueText(field);
  }
  return text;
}

}  // namespace chat
