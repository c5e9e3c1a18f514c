// The requests of a bot's instruction list and quick-menu list and of their editors. The
// instruction endpoints are on the chat API host, the menu endpoints on the web API host.
// Each gives the answer body, or "" on any failure (logged, never the body).
//
//   std::string body = co_await bots::listBotInstructions(botId);
//   co_await bots::changeMenuSort({{11, 1}, {12, 2}});
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"

namespace bots {

inline constexpr char kInstructionWebListPath[] = "v1/instruction/web-list";
inline constexpr char kInstructionSortPath[] = "v1/instruction/sort-change";
inline constexpr char kInstructionEditPath[] = "v1/instruction/edit";
inline constexpr char kInstructionCreatePath[] = "v1/instruction/create";
inline constexpr char kMenuWebListPath[] = "v1/menu/list";  // web API host
inline constexpr char kMenuSortPath[] = "v1/menu/sort-change";
inline constexpr char kMenuDeletePath[] = "v1/menu/delete";
inline constexpr char kMenuCreatePath[] = "v1/menu/create";
inline constexpr char kMenuEditPath[] = "v1/menu/edit";

// One entry of a reorder: every entry is sent, `sort` counted from 1 in display order.
struct SortEntry {
  std::int64_t id = 0;
  std::int64_t sort = 0;
};

// The fields of an instruction as the edit and create requests send them.
struct InstructionFields {
  std::string name;
  std::string desc;
  int type = 1;
  std::string defaultText;
  std::string hintText;
};

core::Task<std::string> listBotInstructions(std::string botId);
core::Task<std::string> changeInstructionSort(std::vector<SortEntry> entries);
// `hidden` and `delFlag` go into the body only when given.
core::Task<std::string> editInstruction(std::int64_t id, std::string botId,
                                        InstructionFields fields,
                                        std::optional<int> hidden = std::nullopt,
                                        std::optional<int> delFlag = std::nullopt);
core::Task<std::string> createInstruction(std::string botId, InstructionFields fields);

core::Task<std::string> listBotMenus(std::string botId);
core::Task<std::string> changeMenuSort(std::vector<SortEntry> entries);
core::Task<std::string> deleteMenu(std::int64_t id);
core::Task<std::string> createMenu(std::string botId, std::string name, int type, int action,
                                   std::string param);
// No botId: the entry's id names it.
core::Task<std::string> editMenu(std::int64_t id, std::string name, int type, int action,
                                 std::string param);

}  // namespace bots
