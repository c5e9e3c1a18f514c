// The stand-in's group member list: POST v1/group/list-member with a
// GroupMemberListRequest, answered from the members put in per group, filtered by
// `memberName` (contained in the nickname, case-insensitive) and paged. Tests may make it
// fail and read the keywords asked for. The group's bots (v1/group/bot-list) come from
// ComposerListsStandin.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace proto {
class GroupMember;
}

namespace standin {

class StandinService;

inline constexpr char kGroupMemberListPath[] = "v1/group/list-member";

class GroupMembersStandin {
 public:
  explicit GroupMembersStandin(StandinService& service);
  ~GroupMembersStandin();
  GroupMembersStandin(const GroupMembersStandin&) = delete;
  GroupMembersStandin& operator=(const GroupMembersStandin&) = delete;

  void putMembers(const std::string& groupId, std::vector<proto::GroupMember> members);
  // While set, the endpoint answers 500 with an empty body.
  void setOffline(bool offline);
  // Answers carry this header code and message and no members (CS_SUCCESS: served again).
  void setRefusal(int code, const std::string& message);
  // The memberName of every request, oldest first.
  std::vector<std::string> keywords() const;
  // How long the answer to a request for (memberName, page) is held; answers may then
  // arrive out of order.
  using DelayOf = std::function<std::chrono::milliseconds(const std::string& keyword, int page)>;
  void setDelay(DelayOf delay);
  // Edits a group's members in place, also after this object is gone (the member
  // management endpoints change what the list answers).
  using MembersEditor = std::function<void(const std::string& groupId,
                                           const std::function<void(std::vector<proto::GroupMember>&)>& edit)>;
  MembersEditor editor() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// A member record for tests and the demo.
proto::GroupMember groupMember(const std::string& groupId, const std::string& userId,
                               const std::string& nickname, int level = 0);

// The demo groups' members and bots.
void installGroupMembersDemo(StandinService& service);

}  // namespace standin
