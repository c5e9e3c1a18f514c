// A group's tags: named, coloured labels its managers define, order and attach to members.
// The requests behind the tag pages, the readers of their answers and the state of the tag
// dialogs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace proto {
class GroupMemberListResponse;
}

namespace groups {

inline constexpr char kGroupTagListPath[] = "v1/group-tag/list";
inline constexpr char kGroupTagCreatePath[] = "v1/group-tag/create";
inline constexpr char kGroupTagEditPath[] = "v1/group-tag/edit";
inline constexpr char kGroupTagDeletePath[] = "v1/group-tag/delete";
inline constexpr char kGroupTagSortPath[] = "v1/group-tag/sort";
inline constexpr char kGroupTagMembersPath[] = "v1/group-tag/members";
inline constexpr char kGroupTagRelatePath[] = "v1/group-tag/relate";
inline constexpr char kGroupTagRelateCancelPath[] = "v1/group-tag/relate-cancel";

inline constexpr int kGroupTagPageSize = 15;
inline constexpr int kTagMemberPageSize = 50;

inline constexpr char kTagSortDone[] = "排序成功";
inline constexpr char kTagSortFailed[] = "排序失败";
inline constexpr char kTagSortFailedPrefix[] = "排序失败: ";
inline constexpr char kTagCreated[] = "添加成功";
inline constexpr char kTagEdited[] = "修改成功";
inline constexpr char kTagDeleted[] = "删除成功";
inline constexpr char kTagRelated[] = "关联成功";
inline constexpr char kTagRelateCancelled[] = "取消关联成功";
inline constexpr char kNoTagColor[] = "未选择颜色";

// The opaque blue a tag dialog starts with ("#2196F3").
inline constexpr std::uint32_t kDefaultTagColor = 0xFF2196F3;

struct GroupTag {
  std::int64_t id = 0;
  std::string tag;
  std::string color;
  std::string desc;
  std::int64_t sort = 0;
};

// Each JSON call answers the body text, or "" after a logged failure.
core::Task<std::string> listGroupTags(std::string groupId, int page, std::string keyword);
core::Task<std::string> createGroupTag(std::string groupId, std::string tag, std::string color,
                                       std::string desc);
core::Task<std::string> editGroupTag(std::int64_t id, std::string groupId, std::string tag,
                                     std::string color, std::string desc, std::int64_t sort);
core::Task<std::string> deleteGroupTag(std::int64_t id);
core::Task<std::string> sortGroupTags(std::string sortText, std::string groupId);
// A page of 50 members carrying the tag; an empty answer after a logged failure.
core::Task<proto::GroupMemberListResponse> listTagGroupMembers(std::string groupId,
                                                               std::int64_t tagGroupId, int page);
core::Task<std::string> relateTagMember(std::string userId, std::int64_t tagGroupId);
core::Task<std::string> cancelTagRelate(std::string userId, std::int64_t tagGroupId);

// data.list of a list answer; none when the body is no JSON object or has no such list.
// Entries without a whole-number id are left out.
std::optional<std::vector<GroupTag>> readGroupTagList(const std::string& body);

// The order as the sort call takes it: [{"groupId", "tagId", "sort"}], all texts, the first
// tag weighted with the count and the last with 1.
std::string groupTagSortText(const std::string& groupId, const std::vector<GroupTag>& tags);

// "#RRGGBB" in upper case, alpha left out.
std::string tagColorText(std::uint32_t argb);
// The swatches of the colour picker, opaque, in their order.
const std::vector<std::uint32_t>& tagColorPalette();

// What the create and edit dialogs edit.
struct GroupTagDialogState {
  std::string tag;
  std::string colorText;
  std::string desc;
  std::string sortText;
  std::uint32_t color = kDefaultTagColor;
};
GroupTagDialogState initGroupTagDialogState();
// The record's texts, and its colour read from `color` (blue when it does not read).
void fillGroupTagEditDialog(GroupTagDialogState& state, const GroupTag& tag);
// The sort text as a number; `fallback` when it is no whole number.
std::int64_t groupTagSortValue(const GroupTagDialogState& state, std::int64_t fallback);

}  // namespace groups
