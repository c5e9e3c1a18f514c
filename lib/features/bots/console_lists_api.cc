/*
 * Wraps a bot's instruction and quick-menu requests, each a single POST with an ordered JSON body.
 * The instruction calls use core::postJsonOrEmpty without naming a client, the menu calls go
 * through postOnWebHost, and both reorders share sortBody. None of these functions is a coroutine:
 * each builds its body from copies of its arguments before it returns the task, so the body does
 * not depend on parameters that end with the call.
 */
#include "features/bots/console_lists_api.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "core/api/api_client.h"
#include "core/api/quiet_post.h"

namespace bots {

namespace {

nlohmann::ordered_json sortBody(const std::vector<SortEntry>& entries) {
  // Starts as an array, so an empty list is sent as [] and not as null. The entries {11, 1} and
  // {12, 2} give [{"id":11,"sort":1},{"id":12,"sort":2}]; the sort numbers are the caller's and
  // are not checked here.
  nlohmann::ordered_json body = nlohmann::ordered_json::array();
  for (const SortEntry& e : entries) body.push_back({{"id", e.id}, {"sort", e.sort}});
  return body;
}

// Names the web client explicitly; a menu request posted without it would go the way of the
// instruction calls, to the other host.
core::Task<std::string> postOnWebHost(const char* path, nlohmann::ordered_json body) {
  return core::postJsonOrEmpty(core::ApiClient::instance().webJson(), path, std::move(body));
}

}  // namespace

core::Task<std::string> listBotInstructions(std::string botId) {
  nlohmann::ordered_json body = {{"botId", botId}};
  return core::postJsonOrEmpty(kInstructionWebListPath, std::move(body));
}

core::Task<std::string> changeInstructionSort(std::vector<SortEntry> entries) {
  return core::postJsonOrEmpty(kInstructionSortPath, sortBody(entries));
}

core::Task<std::string> editInstruction(std::int64_t id, std::string botId,
                                        InstructionFields fields, std::optional<int> hidden,
                                        std::optional<int> delFlag) {
  nlohmann::ordered_json body = {{"id", id},
                                 {"botId", botId},
                                 {"name", fields.name},
                                 {"desc", fields.desc},
                                 {"type", fields.type},
                                 {"defaultText", fields.defaultText},
                                 {"hintText", fields.hintText}};
  // Tests presence, not value: a given 0 is sent, while an absent one leaves the key out instead
  // of sending null.
  if (hidden) body["hidden"] = *hidden;
  if (delFlag) body["delFlag"] = *delFlag;
  return core::postJsonOrEmpty(kInstructionEditPath, std::move(body));
}

core::Task<std::string> createInstruction(std::string botId, InstructionFields fields) {
  // Lists the same five fields as editInstruction, so a member added to InstructionFields has to
  // be added to both bodies.
  nlohmann::ordered_json body = {{"botId", botId},
                                 {"name", fields.name},
                                 {"desc", fields.desc},
                                 {"type", fields.type},
                                 {"defaultText", fields.defaultText},
                                 {"hintText", fields.hintText}};
  return core::postJsonOrEmpty(kInstructionCreatePath, std::move(body));
}

core::Task<std::string> listBotMenus(std::string botId) {
  nlohmann::ordered_json body = {{"botId", botId}};
  return postOnWebHost(kMenuWebListPath, std::move(body));
}

core::Task<std::string> changeMenuSort(std::vector<SortEntry> entries) {
  return postOnWebHost(kMenuSortPath, sortBody(entries));
}

core::Task<std::string> deleteMenu(std::int64_t id) {
  nlohmann::ordered_json body = {{"id", id}};
  return postOnWebHost(kMenuDeletePath, std::move(body));
}

core::Task<std::string> createMenu(std::string botId, std::string name, int type, int action,
                                   std::string param) {
  nlohmann::ordered_json body = {
      {"botId", botId}, {"name", name}, {"type", type}, {"action", action}, {"param", param}};
  return postOnWebHost(kMenuCreatePath, std::move(body));
}

core::Task<std::string> editMenu(std::int64_t id, std::string name, int type, int action,
                                 std::string param) {
  nlohmann::ordered_json body = {
      {"id", id}, {"name", name}, {"type", type}, {"action", action}, {"param", param}};
  return postOnWebHost(kMenuEditPath, std::move(body));
}

}  // namespace bots
