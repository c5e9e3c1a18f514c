// Text forms of records for log lines: lists as "[a, b]", maps as "{key: value}", absent
// values as "null", texts without quotes.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace core {

std::string textForm(const nlohmann::ordered_json& value);
inline std::string textForm(bool value) { return value ? "true" : "false"; }

}  // namespace core
