/*
 * Sends the three instruction requests of a group and converts between their JSON and
 * GroupInstruction rows. The body of a list request goes through readGroupInstructions; for a new
 * order, instructionSortText turns the rows, already in display order, into the text that
 * changeGroupInstructionSort sends.
 */
#include "features/groups/group_instruction.h"

#include <charconv>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/api/quiet_post.h"
#include "core/text/json_text.h"
#include "features/groups/group_settings.h"

namespace groups {

const std::vector<InstructionAuthLabel>& instructionAuthLabels() {
  static const std::vector<InstructionAuthLabel> labels = {
      {0, "所有人可用"}, {1, "所有人禁用"}, {2, "群主可用"}, {3, "群主管理员可用"}};
  return labels;
}

std::string instructionAuthLabel(int auth) {
  for (const auto& entry : instructionAuthLabels()) {
    if (entry.auth == auth) return entry.label;
  }
  return "";
}

core::Task<std::string> listGroupInstructions(std::string groupId) {
  nlohmann::ordered_json body = {{"groupId", std::move(groupId)}};
  auto call = core::postJsonOrEmpty(kGroupInstructionListPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> changeGroupInstructionSort(std::string groupId, std::string sortText) {
  // sort is JSON text placed as a string inside the JSON body, so the list is encoded twice and
  // its quotes are escaped in the request.
  nlohmann::ordered_json body = {{"sort", std::move(sortText)}, {"groupId", std::move(groupId)}};
  auto call = core::postJsonOrEmpty(kGroupInstructionSortPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> setGroupInstructionAuth(std::string groupId, std::int64_t instructionId,
                                                int auth) {
  nlohmann::ordered_json body = {
      {"groupId", std::move(groupId)}, {"instructionId", instructionId}, {"auth", auth}};
  auto call = core::postJsonOrEmpty(kGroupInstructionSettingPath, std::move(body));
  co_return co_await std::move(call);
}

std::string instructionSortText(const std::string& groupId,
                                const std::vector<GroupInstruction>& instructions) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  const std::size_t count = instructions.size();
  // Numbers fall from the top: three rows get "3", "2" and "1", so they are distinct and none is
  // 0.
  for (std::size_t j = 0; j < count; ++j) {
    list.push_back({{"groupId", groupId},
                    {"instructionId", std::to_string(instructions[j].id)},
                    {"sort", std::to_string(count - j)}});
  }
  return list.dump();
}

InstructionListAnswer readGroupInstructions(const std::string& body) {
  InstructionListAnswer result;
  const std::optional<SettingAnswer> envelope = readSettingAnswer(body);
  if (!envelope) return result;
  if (!envelope->ok()) {
    // A missing msg becomes an empty text, so refusal is set for each refused answer and stays
    // distinct from an unreadable one, where both fields are unset.
    result.refusal = envelope->msg.value_or("");
    return result;
  }
  // The body is parsed a second time because data is read from the JSON itself, not from the
  // envelope.
  const nlohmann::json answer = core::parseJson(body);
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return result;
  auto list = data->find("instructions");
  if (list == data->end() || !list->is_array()) return result;
  std::vector<GroupInstruction> rows;
  for (const nlohmann::json& entry : *list) {
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    std::optional<std::int64_t> idValue = id == entry.end() ? std::nullopt : readWholeNumber(*id);
    if (!idValue) continue;
    GroupInstruction row;
    row.id = *idValue;
    row.name = readRecordText(entry, "name");
    row.botName = readRecordText(entry, "botName");
    auto auth = entry.find("auth");
    // An absent or unreadable auth ends as 0, whose label is "所有人可用".
    if (auth != entry.end()) row.auth = static_cast<int>(readWholeNumber(*auth).value_or(0));
    rows.push_back(std::move(row));
  }
  // Set only once the list was found, so an empty list gives an empty vector while an answer
  // without a list leaves the field unset.
  result.instructions = std::move(rows);
  return result;
}

}  // namespace groups
