// The stand-in's group tags: the JSON v1/group-tag/list, -create, -edit, -delete, -sort,
// -relate and -relate-cancel and the Protocol Buffers v1/group-tag/members, over the tags put
// in per group (listed by descending sort, searched by a contained text, 15 a page) and the
// members carrying each tag (50 a page). Deletion and relation answer code 0 on success, -1
// on a refusal. Tests may script any endpoint's body, hold list answers so they arrive out
// of order, and read what a user carries. The state lives as long as the handlers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/proto/group.pb.h"

namespace standin {

class StandinService;

inline constexpr char kGroupTagListEndpoint[] = "v1/group-tag/list";
inline constexpr char kGroupTagCreateEndpoint[] = "v1/group-tag/create";
inline constexpr char kGroupTagEditEndpoint[] = "v1/group-tag/edit";
inline constexpr char kGroupTagDeleteEndpoint[] = "v1/group-tag/delete";
inline constexpr char kGroupTagSortEndpoint[] = "v1/group-tag/sort";
inline constexpr char kGroupTagMembersEndpoint[] = "v1/group-tag/members";
inline constexpr char kGroupTagRelateEndpoint[] = "v1/group-tag/relate";
inline constexpr char kGroupTagRelateCancelEndpoint[] = "v1/group-tag/relate-cancel";

struct StandinTag {
  std::int64_t id = 0;
  std::string tag;
  std::string color;
  std::string desc;
  std::int64_t sort = 0;
};

class GroupTagsStandin {
 public:
  explicit GroupTagsStandin(StandinService& service);
  ~GroupTagsStandin();
  GroupTagsStandin(const GroupTagsStandin&) = delete;
  GroupTagsStandin& operator=(const GroupTagsStandin&) = delete;

  void putTags(const std::string& groupId, std::vector<StandinTag> tags);
  // The group's tags by descending sort.
  std::vector<StandinTag> tags(const std::string& groupId) const;
  void putTagMembers(std::int64_t tagId, std::vector<proto::GroupMember> members);
  std::vector<proto::GroupMember> tagMembers(std::int64_t tagId) const;
  // The record a relate adds for a user of a group (none: the relate is refused).
  using MemberLookup = std::function<std::optional<proto::GroupMember>(const std::string& groupId,
                                                                       const std::string& userId)>;
  void setMemberLookup(MemberLookup lookup);
  // Runs after the tags of a group or their members changed.
  void setOnChanged(std::function<void(const std::string& groupId)> changed);
  // The tags a user carries in a group, in the group's order.
  std::vector<proto::TagGroup> tagsOf(const std::string& groupId, const std::string& userId) const;

  // While set for an endpoint, its requests are answered with this body as it is.
  void setBody(const std::string& endpoint, std::optional<std::string> body);
  // A list request's answer: the body given instead of the stored page (none: stored) and
  // how long it is held.
  using ListScript = std::function<std::optional<std::string>(const std::string& keyword, int page)>;
  void setListScript(ListScript script);
  using ListDelay = std::function<std::chrono::milliseconds(const std::string& keyword, int page)>;
  void setListDelay(ListDelay delay);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The demo of `make run`: the owned group's 40 tags and the members carrying some of them,
// whose messages show their tags.
void installGroupTagsDemo(StandinService& service);

}  // namespace standin
