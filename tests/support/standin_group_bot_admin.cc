/*
 * Answers the group bot administration endpoints: removing a bot, reading and editing its
 * permissions, and listing, sorting and restricting group instructions. The handlers and the
 * test-facing methods work on one shared state, so what a test puts in is what the next request
 * sees, and what a request changes can be read back. Bots, instructions and menus live in group
 * lists handed in from outside, so removals and new orders show there too; permissions and auth
 * values are kept here. Malformed requests get a bad-request status, while refusals by rule get an
 * envelope with code 0.
 */
#include "tests/support/standin_group_bot_admin.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <utility>

#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

// Permissions belong to a bot in a group, whereas refused keys and auth values are looked up by
// the key or the instruction id alone, across all groups.
struct GroupBotAdminStandin::State {
  ComposerListsStandin::GroupListsRef lists;
  std::map<std::string, nlohmann::json> permissions;  // by bot id + "/" + group id
  std::optional<std::string> loadBody;
  std::map<std::string, nlohmann::json> refused;  // key -> the list after the refusal
  std::map<std::int64_t, int> auth;

  // Asking for a group that isn't in the map adds an empty one, so handlers need no separate case
  // for unknown groups: they just find no bots or instructions.
  ComposerListsStandin::GroupLists& group(const std::string& groupId) {
    return (*lists.groups)[groupId];
  }
};

namespace {

using AdminStatePtr = std::shared_ptr<GroupBotAdminStandin::State>;

std::string permissionSlot(const std::string& botId, const std::string& groupId) {
  return botId + "/" + groupId;
}

// Ids may arrive as text or as JSON integers; 42 and "42" both give "42" and so reach the same
// entry. A missing key or any other type gives empty text.
std::string adminText(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end()) return "";
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  return "";
}

// The whole text must be one number that fits 64 bits: "-3" passes, while "12a", "+5", " 7" and an
// overflowing value are refused. Comparing the stop position with the end is what catches trailing
// characters.
std::optional<std::int64_t> adminNumber(const std::string& text) {
  std::int64_t n = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, n);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return n;
}

Reply adminBadRequest() { return Reply{.status = kBadRequest, .body = ""}; }

Reply adminAnswer(const nlohmann::json& data, int code = 1, const std::string& msg = "success") {
  return Reply{.body = jsonEnvelope(data, code, msg)};
}

// Works for any entry type with a botid(), which lets bots, instructions and menus share it. The
// entries that stay keep their order.
template <class T>
void dropBotEntries(std::vector<T>& entries, const std::string& botId) {
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const T& e) { return e.botid() == botId; }),
                entries.end());
}

Handler removeBotHandler(AdminStatePtr state) {
  return [state](const RecordedRequest& request) {
    const auto sent = nlohmann::json::parse(request.body, nullptr, false);
    if (!sent.is_object()) return adminBadRequest();
    const std::string groupId = adminText(sent, "groupId");
    const std::string botId = adminText(sent, "botId");
    auto& group = state->group(groupId);
    auto& bots = group.bots;
    // The size before and after tells whether the bot was in the group. A second removal of the
    // same bot therefore gets code 0 and leaves instructions and menus alone.
    const auto before = bots.size();
    dropBotEntries(bots, botId);
    if (bots.size() == before) return adminAnswer(nullptr, 0, "机器人不在群内");
    dropBotEntries(group.instructions, botId);
    dropBotEntries(group.menus, botId);
    return adminAnswer(nullptr, 1, "移除成功");
  };
}

// Only the presence of settingJson as a string is checked. Its text is neither parsed nor stored
// here, so this handler needs no state.
Handler sendSettingHandler() {
  return [](const RecordedRequest& request) {
    const auto sent = nlohmann::json::parse(request.body, nullptr, false);
    if (!sent.is_object() || !sent.contains("settingJson") || !sent["settingJson"].is_string()) {
      return adminBadRequest();
    }
    return adminAnswer(nullptr, 1, "设置成功");
  };
}

Handler permissionGetHandler(AdminStatePtr state) {
  return [state](const RecordedRequest& request) {
    // The preset body goes out before the request is even parsed, so it also answers malformed
    // requests.
    if (state->loadBody) return Reply{.body = *state->loadBody};
    const auto sent = nlohmann::json::parse(request.body, nullptr, false);
    if (!sent.is_object()) return adminBadRequest();
    // Using find rather than operator[] keeps a read from creating a slot; a pair without
    // permissions gets an empty array.
    auto it = state->permissions.find(
        permissionSlot(adminText(sent, "botId"), adminText(sent, "groupId")));
    nlohmann::json list = it == state->permissions.end() ? nlohmann::json::array() : it->second;
    return adminAnswer({{"permissions", std::move(list)}});
  };
}

Handler permissionEditHandler(AdminStatePtr state) {
  return [state](const RecordedRequest& request) {
    const auto sent = nlohmann::json::parse(request.body, nullptr, false);
    if (!sent.is_object() || !sent.contains("permissions") || !sent["permissions"].is_object()) {
      return adminBadRequest();
    }
    nlohmann::json& list =
        state->permissions[permissionSlot(adminText(sent, "botId"), adminText(sent, "groupId"))];
    // A slot that operator[] has just created holds null. It is made an array so that later reads
    // return an empty list and not null.
    if (!list.is_array()) list = nlohmann::json::array();
    for (const auto& [key, value] : sent["permissions"].items()) {
      // A refused key ends the edit, and the prepared list replaces the whole stored one,
      // including changes made for earlier keys of the same request. Tests can thus imitate a
      // server whose permissions changed in the meantime.
      auto refused = state->refused.find(key);
      if (refused != state->refused.end()) {
        list = refused->second;
        return adminAnswer(nullptr, 0, "该权限暂不可修改");
      }
      if (!value.is_boolean()) return adminBadRequest();
      // Only records already in the list are switched. With a stored {"key": "a", "enabled":
      // true}, sending {"a": false, "b": true} turns a off and adds nothing for b. Records must be
      // JSON objects, since value() throws on other types.
      for (auto& record : list) {
        if (record.value("key", "") == key) record["enabled"] = value;
      }
    }
    return adminAnswer(nullptr);
  };
}

Handler instructionListHandler(AdminStatePtr state) {
  return [state](const RecordedRequest& request) {
    const auto sent = nlohmann::json::parse(request.body, nullptr, false);
    if (!sent.is_object()) return adminBadRequest();
    nlohmann::json list = nlohmann::json::array();
    for (const auto& i : state->group(adminText(sent, "groupId")).instructions) {
      // An instruction whose auth was never set is reported as 0, the same default that auth()
      // returns.
      auto auth = state->auth.find(i.id());
      list.push_back({{"id", i.id()},
                      {"botId", i.botid()},
                      {"name", i.name()},
                      {"botName", i.botname()},
                      {"auth", auth == state->auth.end() ? 0 : auth->second}});
    }
    return adminAnswer({{"instructions", std::move(list)}});
  };
}

Handler instructionSortHandler(AdminStatePtr state) {
  return [state](const RecordedRequest& request) {
    const auto sent = nlohmann::json::parse(request.body, nullptr, false);
    if (!sent.is_object() || !sent.contains("sort") || !sent["sort"].is_string() ||
        !sent.contains("groupId") || !sent["groupId"].is_string()) {
      return adminBadRequest();
    }
    // The sort field is JSON inside a string, so it needs a second parse. The inner ids and
    // weights are strings as well, for example [{"instructionId":"5","sort":"2"}].
    const auto order = nlohmann::json::parse(sent["sort"].get<std::string>(), nullptr, false);
    if (!order.is_array()) return adminBadRequest();
    // All entries are checked and collected before the group is touched, so one bad entry leaves
    // the order as it was. If an id appears twice, its last weight counts.
    std::map<std::int64_t, std::int64_t> weights;
    for (const auto& entry : order) {
      if (!entry.is_object() || !entry.contains("instructionId") ||
          !entry["instructionId"].is_string() || !entry.contains("sort") ||
          !entry["sort"].is_string()) {
        return adminBadRequest();
      }
      auto id = adminNumber(entry["instructionId"].get<std::string>());
      auto weight = adminNumber(entry["sort"].get<std::string>());
      if (!id || !weight) return adminBadRequest();
      weights[*id] = *weight;
    }
    auto& instructions = state->group(sent["groupId"].get<std::string>()).instructions;
    // Instructions the request doesn't name keep their weight and are sorted along with the rest.
    // Weights 1, 3, 2 end up as 3, 2, 1, and the stable sort leaves equal weights in their
    // previous order.
    for (auto& i : instructions) {
      auto w = weights.find(i.id());
      if (w != weights.end()) i.set_sort(w->second);
    }
    // The highest weight first, as the group shows them.
    std::stable_sort(instructions.begin(), instructions.end(),
                     [](const auto& a, const auto& b) { return a.sort() > b.sort(); });
    return adminAnswer(nullptr);
  };
}

// Here the instruction id must be a JSON integer, unlike in the sort request. It isn't looked up
// in any group, so a value can be stored for an id no group has.
Handler instructionSettingHandler(AdminStatePtr state) {
  return [state](const RecordedRequest& request) {
    const auto sent = nlohmann::json::parse(request.body, nullptr, false);
    if (!sent.is_object() || !sent.contains("instructionId") ||
        !sent["instructionId"].is_number_integer() || !sent.contains("auth") ||
        !sent["auth"].is_number_integer()) {
      return adminBadRequest();
    }
    const int auth = sent["auth"].get<int>();
    // A number outside 0 to 3 is well-formed but not allowed, so it gets a code 0 envelope and the
    // stored value stays.
    if (auth < 0 || auth > 3) return adminAnswer(nullptr, 0, "权限值无效");
    state->auth[sent["instructionId"].get<std::int64_t>()] = auth;
    return adminAnswer(nullptr);
  };
}

}  // namespace

GroupBotAdminStandin::GroupBotAdminStandin(StandinService& service,
                                           ComposerListsStandin::GroupListsRef lists)
    : state_(std::make_shared<State>()) {
  // The lists have to be in place before a request comes in, because group() dereferences them.
  // The handlers share ownership of the state, so it outlives this object for as long as they are
  // registered.
  state_->lists = std::move(lists);
  service.on("POST", kRemoveGroupBotEndpoint, removeBotHandler(state_));
  service.on("POST", kSendSettingJsonEndpoint, sendSettingHandler());
  service.on("POST", kPermissionGetEndpoint, permissionGetHandler(state_));
  service.on("POST", kPermissionEditEndpoint, permissionEditHandler(state_));
  service.on("POST", kGroupInstructionListEndpoint, instructionListHandler(state_));
  service.on("POST", kGroupInstructionSortEndpoint, instructionSortHandler(state_));
  service.on("POST", kGroupInstructionSettingEndpoint, instructionSettingHandler(state_));
}

GroupBotAdminStandin::~GroupBotAdminStandin() = default;

// Replaces the pair's whole list; nothing is merged with what was there.
void GroupBotAdminStandin::putPermissions(const std::string& botId, const std::string& groupId,
                                          nlohmann::json list) {
  state_->permissions[permissionSlot(botId, groupId)] = std::move(list);
}

nlohmann::json GroupBotAdminStandin::permissions(const std::string& botId,
                                                 const std::string& groupId) const {
  auto it = state_->permissions.find(permissionSlot(botId, groupId));
  return it == state_->permissions.end() ? nlohmann::json::array() : it->second;
}

// Passing nullopt brings back the answers built from the stored permissions.
void GroupBotAdminStandin::setPermissionLoadBody(std::optional<std::string> body) {
  state_->loadBody = std::move(body);
}

// The refusal holds for this key whichever bot and group the edit names, and it stays in force for
// later edits.
void GroupBotAdminStandin::refuseKey(const std::string& key, nlohmann::json changed) {
  state_->refused[key] = std::move(changed);
}

void GroupBotAdminStandin::putAuth(std::int64_t instructionId, int auth) {
  state_->auth[instructionId] = auth;
}

int GroupBotAdminStandin::auth(std::int64_t instructionId) const {
  auto it = state_->auth.find(instructionId);
  return it == state_->auth.end() ? 0 : it->second;
}

}  // namespace standin
