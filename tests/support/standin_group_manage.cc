#include "tests/support/standin_group_manage.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>

#include "core/proto/group.pb.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr int kManageOwnerLevel = 100;
// list-manage answers exactly the members at this level, so the owner is not among them.
constexpr int kManageAdminLevel = 2;
// Stored as the end of a gag when the requested duration is negative, in place of a real time.
constexpr std::int64_t kForeverMark = 9999999999;
constexpr int kBotChatType = 3;

}  // namespace

struct GroupManageStandin::State {
  GroupMembersStandin::MembersEditor members;
  // Message by endpoint path. The presence of an entry is what refuses, so an empty message
  // refuses too.
  std::map<std::string, std::string> refusals;
  bool offline = false;
  std::function<void(const std::string&, const std::string&)> onBotInvited;
  std::function<void(const std::string&, const std::string&)> onTransferred;
};

namespace {

using ManageState = std::shared_ptr<GroupManageStandin::State>;
using JsonAction = std::function<std::string(const nlohmann::json& body)>;

// A missing or non-string field reads as empty instead of throwing, so actions need no checks of
// their own.
std::string text(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only JSON integers count: 600 reads as 600, while "600", 600.5 and a missing field all read as
// 0.
std::int64_t number(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

// Builds the handler for one JSON endpoint. Offline wins over a refusal, and a refusal wins over a
// malformed body; in all three cases `act` does not run and the members stay as they were. The
// text `act` returns becomes the message of the code 1 answer.
Handler jsonHandler(const ManageState& state, std::string path, JsonAction act) {
  return [state, path, act](const RecordedRequest& request) {
    if (state->offline) return Reply{.status = kServerError, .body = ""};
    if (auto it = state->refusals.find(path); it != state->refusals.end()) {
      return Reply{.body = jsonEnvelope(nullptr, -1, it->second)};
    }
    // With exceptions turned off, invalid JSON gives a discarded value, which is not an object
    // either, so one test covers both cases.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object()) return Reply{.status = kBadRequest, .body = ""};
    return Reply{.body = jsonEnvelope(nullptr, 1, act(body))};
  };
}

// Applies `change` to every entry with this user id inside the editor's callback, because the list
// reference is only handed out there. An unknown user changes nothing and the endpoint still
// answers success.
void editMember(const ManageState& state, const std::string& groupId, const std::string& userId,
                const std::function<void(proto::GroupMember&)>& change) {
  state->members(groupId, [&](std::vector<proto::GroupMember>& list) {
    for (auto& m : list) {
      if (m.user().userid() == userId) change(m);
    }
  });
}

}  // namespace

GroupManageStandin::GroupManageStandin(StandinService& service,
                                       GroupMembersStandin::MembersEditor members)
    : state_(std::make_shared<State>()) {
  state_->members = std::move(members);
  std::weak_ptr<State> weak = state_;
  service.on("POST", kListManagePath, [state = state_](const RecordedRequest& request) {
    if (state->offline) return Reply{.status = kServerError, .body = ""};
    proto::GroupMemberListRequest sent;
    if (!sent.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
    proto::GroupMemberListResponse answer;
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    state->members(sent.groupid(), [&](std::vector<proto::GroupMember>& list) {
      for (const auto& m : list) {
        if (m.userlevel() == kManageAdminLevel) *answer.add_members() = m;
      }
    });
    return Reply{.contentType = kProtobuf, .body = answer.SerializeAsString()};
  });
  service.on("POST", kManageSettingPath,
             jsonHandler(state_, kManageSettingPath, [state = state_](const nlohmann::json& b) {
               // A request without an integer userLevel sets level 0, which takes the member out
               // of the list-manage answer.
               const int level = static_cast<int>(number(b, "userLevel"));
               editMember(state, text(b, "groupId"), text(b, "userId"),
                          [level](proto::GroupMember& m) { m.set_userlevel(level); });
               return std::string("设置成功");
             }));
  service.on("POST", kRemoveMemberPath,
             jsonHandler(state_, kRemoveMemberPath, [state = state_](const nlohmann::json& b) {
               const std::string userId = text(b, "userId");
               state->members(text(b, "groupId"), [&](std::vector<proto::GroupMember>& list) {
                 std::erase_if(list, [&](const proto::GroupMember& m) {
                   return m.user().userid() == userId;
                 });
               });
               return std::string("移除成功");
             }));
  service.on("POST", kGagMemberPath,
             jsonHandler(state_, kGagMemberPath, [state = state_](const nlohmann::json& b) {
               const std::int64_t gag = number(b, "gag");
               // Turns a duration in seconds into an end time: 0 lifts the gag, 600 at time
               // 1700000000 gives 1700000600, and -1 gives the forever mark. The duration and the
               // end time are both stored on the member.
               const std::int64_t until =
                   gag == 0 ? 0 : (gag < 0 ? kForeverMark : std::time(nullptr) + gag);
               editMember(state, text(b, "groupId"), text(b, "userId"),
                          [gag, until](proto::GroupMember& m) {
                            m.set_gag(gag);
                            m.set_isgagging(until);
                          });
               return std::string("操作成功");
             }));
  service.on("POST", kGroupInvitePath,
             jsonHandler(state_, kGroupInvitePath, [weak](const nlohmann::json& b) {
               const bool bot = number(b, "chatType") == kBotChatType;
               auto state = weak.lock();
               // The member list is not touched by an invitation; a bot's arrival is visible only
               // through this callback, and a friend invitation only answers its message.
               if (bot && state && state->onBotInvited) {
                 state->onBotInvited(text(b, "groupId"), text(b, "chatId"));
               }
               return std::string(bot ? kBotInvitedMsg : kFriendInvitedMsg);
             }));
  service.on("POST", kTransferGroupPath,
             jsonHandler(state_, kTransferGroupPath, [weak](const nlohmann::json& b) {
               auto state = weak.lock();
               if (!state) return std::string("转让成功");
               const std::string groupId = text(b, "groupId");
               const std::string userId = text(b, "userId");
               state->members(groupId, [&](std::vector<proto::GroupMember>& list) {
                 for (auto& m : list) {
                   // The old owner is reset before the new one is matched. With the two steps
                   // swapped, the new owner would be set to 100 and at once put back to 0. A
                   // transfer to the present owner goes 100, 0, 100 and so changes nothing.
                   if (m.userlevel() == kManageOwnerLevel) m.set_userlevel(0);
                   if (m.user().userid() == userId) m.set_userlevel(kManageOwnerLevel);
                 }
               });
               // Runs after the edit has returned, so a callback that reads the members finds the
               // new levels.
               if (state->onTransferred) state->onTransferred(groupId, userId);
               return std::string("转让成功");
             }));
}

GroupManageStandin::~GroupManageStandin() = default;

// `path` has to be the endpoint constant itself, since jsonHandler looks its own path up in this
// map on each request.
void GroupManageStandin::setRefusal(const std::string& path, std::optional<std::string> msg) {
  if (msg) {
    state_->refusals[path] = *msg;
  } else {
    state_->refusals.erase(path);
  }
}

void GroupManageStandin::setOffline(bool offline) { state_->offline = offline; }

void GroupManageStandin::setOnBotInvited(Reported fn) { state_->onBotInvited = std::move(fn); }

void GroupManageStandin::setOnTransferred(Reported fn) { state_->onTransferred = std::move(fn); }

}  // namespace standin
