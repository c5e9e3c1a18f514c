/*
 * Reads the category JSON of a new group defensively and checks the form before it is sent.
 * categoriesOfAnswer reduces a success answer to well-formed categories; the chosen pair later
 * yields a text through nameOf and an id through an integer lookup. A missing or wrongly typed
 * field gives an empty text, 0 or nullopt instead of an exception.
 */
#include "features/groups/group_creation.h"

#include "core/text/plain_text.h"
#include "features/account/profile_values.h"

namespace groups {

std::string nameOf(const nlohmann::json& item) {
  if (!item.is_object()) return {};
  auto it = item.find("name");
  return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string categoryTextOf(const std::optional<GroupCategoryChoice>& choice) {
  if (!choice) return {};
  // Names "A" and "B" give "A-B"; a missing name leaves its side empty, but the dash stays.
  return nameOf(choice->category) + "-" + nameOf(choice->subItem);
}

std::int64_t categoryIdOf(const std::optional<GroupCategoryChoice>& choice) {
  if (!choice || !choice->subItem.is_object()) return 0;
  auto it = choice->subItem.find("id");
  // An id held as text, such as "12", is no integer here and gives 0, the same as no choice.
  return it != choice->subItem.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

std::optional<std::vector<nlohmann::json>> categoriesOfAnswer(const nlohmann::json& answer) {
  if (!answer.is_object()) return std::nullopt;
  auto code = answer.find("code");
  if (code == answer.end() || !code->is_number_integer() || code->get<std::int64_t>() != 1) {
    return std::nullopt;
  }
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return std::nullopt;
  auto list = data->find("category");
  if (list == data->end() || !list->is_array()) return std::nullopt;
  std::vector<nlohmann::json> categories;
  for (const nlohmann::json& category : *list) {
    // A malformed entry is dropped without failing the answer, and an empty list gives an empty
    // vector, not nullopt.
    if (!category.is_object()) continue;
    auto subItems = category.find("subItems");
    if (subItems == category.end() || !subItems->is_array()) continue;
    categories.push_back(category);
  }
  return categories;
}

bool isReservedSubItem(const nlohmann::json& subItem) {
  return nameOf(subItem).find(kReservedCategoryWord) != std::string::npos;
}

bool avatarSizeAccepted(std::int64_t bytes) { return bytes <= account::kAvatarMaxBytes; }

std::optional<std::string> createGroupInputError(const std::string& avatarPath,
                                                 const std::string& name,
                                                 const std::string& introduction) {
  if (avatarPath.empty()) return kNoAvatar;
  if (name.empty()) return kNoName;
  if (introduction.empty()) return kNoIntroduction;
  // 20 units pass and 21 fail; a character outside the basic plane, such as most emoji, counts as
  // two.
  if (core::utf16Length(name) > kGroupNameMaxUnits) return kNameTooLong;
  return std::nullopt;
}

}  // namespace groups
