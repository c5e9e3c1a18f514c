// The order and the permission of a group's bot instructions, as the group's managers set
// them for the group.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace groups {

inline constexpr char kGroupInstructionListPath[] = "v1/group/instruction-list";
inline constexpr char kGroupInstructionSortPath[] = "v1/group/instruction-sort";
inline constexpr char kGroupInstructionSettingPath[] = "v1/group/instruction-setting";
inline constexpr char kInstructionSortDone[] = "排序成功";
inline constexpr char kInstructionSortFailed[] = "排序失败，请稍后重试";
inline constexpr char kInstructionAuthTitle[] = "请选择指令权限";

struct GroupInstruction {
  std::int64_t id = 0;
  std::string name;
  std::string botName;
  int auth = 0;
};

// Who may use an instruction in the group, in the order the chooser offers them.
struct InstructionAuthLabel {
  int auth;
  const char* label;
};
const std::vector<InstructionAuthLabel>& instructionAuthLabels();
// The label of `auth`; "" for a value the table does not hold.
std::string instructionAuthLabel(int auth);

// Each answers the body text, or "" after a logged failure.
core::Task<std::string> listGroupInstructions(std::string groupId);
// {"sort": the list as JSON text, "groupId"}.
core::Task<std::string> changeGroupInstructionSort(std::string groupId, std::string sortText);
// {"groupId" (text), "instructionId", "auth"} (numbers).
core::Task<std::string> setGroupInstructionAuth(std::string groupId, std::int64_t instructionId,
                                                int auth);

// The whole list in display order: [{"groupId", "instructionId" (text), "sort" (text)}], the
// top row with the row count and the bottom row 1.
std::string instructionSortText(const std::string& groupId,
                                const std::vector<GroupInstruction>& instructions);

// The list answer read: none unless code is 1 with a data.instructions list; entries that
// are no object or have no numeric id are left out.
struct InstructionListAnswer {
  std::optional<std::vector<GroupInstruction>> instructions;
  // A refusal's msg (the page toasts it); none for success or an unreadable answer.
  std::optional<std::string> refusal;
};
InstructionListAnswer readGroupInstructions(const std::string& body);

}  // namespace groups
