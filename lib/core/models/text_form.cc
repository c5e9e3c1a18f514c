#include "core/models/text_form.h"

namespace core {

std::string textForm(const nlohmann::ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    std::string text = "[";
    bool first = true;
    for (const auto& item : value) {
      if (!first) text += ", ";
      text += textForm(item);
      first = false;
    }
    return text + "]";
  }
  if (value.is_object()) {
    std::string text = "{";
    bool first = true;
    for (const auto& [key, item] : value.items()) {
      if (!first) text += ", ";
      text += key + ": " + textForm(item);
      first = false;
    }
    return text + "}";
  }
  return value.dump();  // numbers, booleans, null
}

}  // namespace core
