// The stand-in's group bot management over the lists of ComposerListsStandin: the JSON
// v1/group/remove-bot (the bot leaves with its instructions and menus), v1/bot/send-setting-json,
// v1/bot/group-permission-get and -edit (per bot and group), and v1/group/instruction-list,
// -sort and -setting (the group's instructions in their stored order, which v1/group/bot-list
// answers too). Tests put permission lists in, script broken load answers, and name a key
// whose edit is refused while the list changes on the server. The state lives as long as the
// handlers, so the object may go away first.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/standin_composer_lists.h"

namespace standin {

class StandinService;

inline constexpr char kRemoveGroupBotEndpoint[] = "v1/group/remove-bot";
inline constexpr char kSendSettingJsonEndpoint[] = "v1/bot/send-setting-json";
inline constexpr char kPermissionGetEndpoint[] = "v1/bot/group-permission-get";
inline constexpr char kPermissionEditEndpoint[] = "v1/bot/group-permission-edit";
inline constexpr char kGroupInstructionListEndpoint[] = "v1/group/instruction-list";
inline constexpr char kGroupInstructionSortEndpoint[] = "v1/group/instruction-sort";
inline constexpr char kGroupInstructionSettingEndpoint[] = "v1/group/instruction-setting";

class GroupBotAdminStandin {
 public:
  GroupBotAdminStandin(StandinService& service, ComposerListsStandin::GroupListsRef lists);
  ~GroupBotAdminStandin();
  GroupBotAdminStandin(const GroupBotAdminStandin&) = delete;
  GroupBotAdminStandin& operator=(const GroupBotAdminStandin&) = delete;

  // The permission records ({key, name, description, enabled}) of a bot in a group.
  void putPermissions(const std::string& botId, const std::string& groupId, nlohmann::json list);
  nlohmann::json permissions(const std::string& botId, const std::string& groupId) const;
  // While set, every load answers this body as it is (none: the stored list).
  void setPermissionLoadBody(std::optional<std::string> body);
  // An edit of `key` is refused with code 0 and the stored list becomes `changed`.
  void refuseKey(const std::string& key, nlohmann::json changed);

  // The permission value of a group instruction (0 unless set).
  void putAuth(std::int64_t instructionId, int auth);
  int auth(std::int64_t instructionId) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
