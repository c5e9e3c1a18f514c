// The cells of a form message: the field objects of the form answer a bot instruction's
// form sent, and each field's label and value in words. No widgets.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace chat {

inline constexpr char kFormNotFilled[] = "未填写";
inline constexpr char kFormNotChosen[] = "未选择";
inline constexpr char kFormYes[] = "是";
inline constexpr char kFormNo[] = "否";

// The field objects of a form answer, in text order; empty for "", "null", broken JSON and
// JSON that is not an object.
std::vector<nlohmann::ordered_json> formFields(const std::string& formJson);
// The value cell of one field, by its "type".
std::string formFieldValueText(const nlohmann::ordered_json& field);
// The label cell: the field's "label" and "：" ("：" alone without a label).
std::string formFieldLabelText(const nlohmann::ordered_json& field);
// "label：value" lines, one per field.
std::string formRowsText(const std::vector<nlohmann::ordered_json>& fields);

}  // namespace chat
