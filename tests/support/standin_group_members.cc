/*
 * Serves a filtered and paged member list from one vector per group, and hands out an editor
 * through which other code changes the same vectors. A request is recorded first, then checked for
 * a scripted failure, and only then filtered, cut to a page and given its delay. The handler and
 * the editor share ownership of the state, so both keep working after the object is gone.
 */
#include "tests/support/standin_group_members.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "core/proto/group.pb.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

// Used when the request carries no page size or one that is not positive.
constexpr int kMembersPageSize = 20;

// Lowers byte by byte, going through unsigned char because std::tolower is undefined for negative
// values.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

struct GroupMembersStandin::State {
  std::map<std::string, std::vector<proto::GroupMember>> members;
  std::vector<std::string> keywords;
  bool offline = false;
  GroupMembersStandin::DelayOf delay;
  // CS_SUCCESS means no refusal is set.
  int refusalCode = proto::CS_SUCCESS;
  std::string refusalMessage;
};

GroupMembersStandin::GroupMembersStandin(StandinService& service)
    : state_(std::make_shared<State>()) {
  service.on("POST", kGroupMemberListPath, [state = state_](const RecordedRequest& request) {
    proto::GroupMemberListRequest sent;
    if (!sent.ParseFromString(request.body)) return Reply{.status = kBadRequest, .body = ""};
    // Recorded before the failure checks, so keywords() also holds requests answered with 500 or a
    // refusal, but not bodies that fail to parse.
    state->keywords.push_back(sent.membername());
    if (state->offline) return Reply{.status = kServerError, .body = ""};
    if (state->refusalCode != proto::CS_SUCCESS) {
      proto::GroupMemberListResponse refused;
      refused.mutable_header()->set_code(static_cast<proto::StatusCode>(state->refusalCode));
      refused.mutable_header()->set_message(state->refusalMessage);
      return Reply{.contentType = kProtobuf, .body = refused.SerializeAsString()};
    }
    const int size = sent.pagination().size() > 0 ? sent.pagination().size() : kMembersPageSize;
    const int page = std::max(1, sent.pagination().page());
    const std::string needle = lower(sent.membername());
    std::vector<proto::GroupMember> matching;
    for (const auto& m : state->members[sent.groupid()]) {
      if (needle.empty() || lower(m.user().nickname()).find(needle) != std::string::npos) {
        matching.push_back(m);
      }
    }
    proto::GroupMemberListResponse answer;
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    // Pages count from 1: page 3 at size 20 starts at index 40. A page past the end has no members
    // but still carries the total.
    const std::size_t from = static_cast<std::size_t>((page - 1) * size);
    for (std::size_t i = from; i < matching.size() && i < from + size; ++i) {
      *answer.add_members() = matching[i];
    }
    // The total counts all matches, not just this page, so a client can tell whether more pages
    // follow.
    answer.set_memberstotal(static_cast<std::int64_t>(matching.size()));
    // The delay sees the keyword as it was sent, not lowered, and the page after it was raised to
    // at least 1.
    const auto delay =
        state->delay ? state->delay(sent.membername(), page) : std::chrono::milliseconds(0);
    return Reply{.contentType = kProtobuf, .body = answer.SerializeAsString(), .delay = delay};
  });
}

GroupMembersStandin::~GroupMembersStandin() = default;

void GroupMembersStandin::putMembers(const std::string& groupId,
                                     std::vector<proto::GroupMember> members) {
  state_->members[groupId] = std::move(members);
}

void GroupMembersStandin::setOffline(bool offline) { state_->offline = offline; }

void GroupMembersStandin::setRefusal(int code, const std::string& message) {
  state_->refusalCode = code;
  state_->refusalMessage = message;
}

std::vector<std::string> GroupMembersStandin::keywords() const { return state_->keywords; }

void GroupMembersStandin::setDelay(DelayOf delay) { state_->delay = std::move(delay); }

GroupMembersStandin::MembersEditor GroupMembersStandin::editor() const {
  return [state = state_](const std::string& groupId,
                          const std::function<void(std::vector<proto::GroupMember>&)>& edit) {
    // The reference is into the stored map, so edits show in the next answer. An unknown group
    // gets an empty list to edit.
    edit(state->members[groupId]);
  };
}

proto::GroupMember groupMember(const std::string& groupId, const std::string& userId,
                               const std::string& nickname, int level) {
  proto::GroupMember m;
  m.set_groupid(groupId);
  m.mutable_user()->set_userid(userId);
  m.mutable_user()->set_nickname(nickname);
  m.set_userlevel(level);
  return m;
}

}  // namespace standin
