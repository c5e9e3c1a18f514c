// The rules of a new group: the category a picker returns and what is sent of it, the
// avatar size gate and the checks before anything is sent.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace groups {

inline constexpr std::size_t kGroupNameMaxUnits = 20;  // UTF-16 code units
inline constexpr int kGroupIntroductionMaxChars = 100;
inline constexpr char kNoAvatar[] = "请选择头像";
inline constexpr char kNoName[] = "请填写群名称";
inline constexpr char kNoIntroduction[] = "请填写群简介";
inline constexpr char kNameTooLong[] = "群名称过长";
inline constexpr char kGroupCreated[] = "创建成功";
inline constexpr char kPickNothing[] = "请选择";
// Sub-items with the product's own name are shown but cannot be chosen.
inline constexpr char kReservedCategoryWord[] = "栎桥";

// The picker's result: the category and its chosen sub-item, as the service listed them.
struct GroupCategoryChoice {
  nlohmann::json category;
  nlohmann::json subItem;
};

// "category-sub" and the sub-item's id; "" and 0 without a choice.
std::string categoryTextOf(const std::optional<GroupCategoryChoice>& choice);
std::int64_t categoryIdOf(const std::optional<GroupCategoryChoice>& choice);

// data.category of a success answer (only objects with a subItems list); none for another
// shape or code.
std::optional<std::vector<nlohmann::json>> categoriesOfAnswer(const nlohmann::json& answer);
bool isReservedSubItem(const nlohmann::json& subItem);
std::string nameOf(const nlohmann::json& item);

// The avatar file is taken up to 10 MiB.
bool avatarSizeAccepted(std::int64_t bytes);

// The first failing check's toast, in order: avatar, name, introduction, name length.
std::optional<std::string> createGroupInputError(const std::string& avatarPath,
                                                 const std::string& name,
                                                 const std::string& introduction);

}  // namespace groups
