// The value side of a form instruction's dialog: the field list read from the
// instruction's `customJson`, one value record per field of a known type, and the form
// JSON that the dialog sends. No widgets here.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace composer {

inline constexpr char kFormNewerVersionText[] = "请下载新版本查看";

// What the opening step gives the dialog. `fields` keeps every element of the definition
// (also those it cannot show); `recordOf[i]` is the index in `records` of field i's value
// record, -1 for a field that has none (an unknown type, or not an object).
struct FormValues {
  std::vector<nlohmann::json> fields;
  std::vector<nlohmann::ordered_json> records;
  std::vector<int> recordOf;
};

// Reads the definition (an empty text gives no fields; a text that is not a JSON array is
// logged and gives no fields) and builds each known field's value record with its members
// in their fixed order.
FormValues buildFormValueRecords(const std::string& customJson);

// The field's type text, "" when it has none.
std::string formFieldType(const nlohmann::json& field);
// `propsValue`'s member as text ("" when absent or not a text).
std::string formPropText(const nlohmann::json& field, const char* member);
// The options of a radio, select or checkbox field: `options` split at every "#" (absent:
// one empty option).
std::vector<std::string> formFieldOptions(const nlohmann::json& field);

// The form JSON: one member per record, named by its `id` (a repeated id keeps its first
// place and takes the later record), compact, non-ASCII written as itself.
std::string formJsonOf(const std::vector<nlohmann::ordered_json>& records);

// A checkbox record after box `index` changed to `checked`: its status and the checked
// option texts in option order.
void setCheckboxStatus(nlohmann::ordered_json& record, const std::vector<std::string>& options,
                       std::size_t index, bool checked);

}  // namespace composer
