/*
 * Keeps the tags of each group and the members of each tag, and serves listing, editing, sorting
 * and relating them over JSON, with the members of a tag in Protocol Buffers. Each endpoint is
 * wrapped by tagScripted, so a body set by a test is answered in place of the handler and the
 * state stays untouched. The handlers validate a request before they change anything, and an
 * accepted change ends with notify, which passes the group id to the callback. Requests that name
 * only a tag find its group through groupOf, so tag ids must be unique across groups.
 */
#include "tests/support/standin_group_tags.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <utility>

#include "tests/support/standin_http.h"
#include "tests/support/standin_service.h"

namespace standin {

struct GroupTagsStandin::State {
  std::map<std::string, std::vector<StandinTag>> tags;  // by group id
  // Copies of the member records as they were when related or put in; later changes to the group's
  // member list do not reach them.
  std::map<std::int64_t, std::vector<proto::GroupMember>> members;  // by tag id
  std::map<std::string, std::string> bodies;  // scripted, by endpoint
  GroupTagsStandin::MemberLookup lookup;
  std::function<void(const std::string&)> changed;
  GroupTagsStandin::ListScript listScript;
  GroupTagsStandin::ListDelay listDelay;
  // The id the next created tag takes. It only grows, so the id of a deleted tag is not given out
  // again.
  std::int64_t nextId = 90000;

  // Highest `sort` first. The sort is stable, so equal weights keep their stored order: A=1, B=3,
  // C=3 becomes B, C, A.
  void sortGroup(std::vector<StandinTag>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const StandinTag& a, const StandinTag& b) { return a.sort > b.sort; });
  }
  // The group holding the tag, or "" for an unknown id.
  std::string groupOf(std::int64_t tagId) const {
    // Walks all groups and the first match wins, so with an id present in two groups the later
    // group would never be found.
    for (const auto& [groupId, list] : tags) {
      for (const auto& t : list) {
        if (t.id == tagId) return groupId;
      }
    }
    return "";
  }
  // Does nothing without a callback or for the empty id that groupOf returns for an unknown tag.
  void notify(const std::string& groupId) {
    if (changed && !groupId.empty()) changed(groupId);
  }
};

namespace {

using TagStatePtr = std::shared_ptr<GroupTagsStandin::State>;

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes of UTF-8 text can have.
std::string tagLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The whole text has to be a number: "12" and "-3" are accepted, while "", "12a", " 7", "+5" and a
// value outside 64 bits give none.
std::optional<std::int64_t> tagNumberText(const std::string& text) {
  std::int64_t n = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, n);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return n;
}

// Presence is tested first because operator[] on a const object is undefined for a missing key.
// Once this holds, get<std::string>() cannot fail on the type.
bool tagIsText(const nlohmann::json& body, const char* key) {
  return body.contains(key) && body[key].is_string();
}

bool tagIsNumber(const nlohmann::json& body, const char* key) {
  return body.contains(key) && body[key].is_number_integer();
}

Reply tagBadRequest() { return Reply{.status = kBadRequest, .body = ""}; }

Reply tagAnswer(const nlohmann::json& data, int code, const std::string& msg) {
  return Reply{.body = jsonEnvelope(data, code, msg)};
}

// The group id is passed in because a tag does not store it; the map key is the only place it is
// kept.
nlohmann::json tagRecord(const std::string& groupId, const StandinTag& t) {
  return {{"id", t.id},       {"groupId", groupId}, {"tag", t.tag},
          {"color", t.color}, {"desc", t.desc},     {"sort", t.sort}};
}

// Scripted bodies first; otherwise the handler.
Handler tagScripted(TagStatePtr state, const char* endpoint, Handler handler) {
  return [state, endpoint = std::string(endpoint), handler](const RecordedRequest& request) {
    // Looked up on every request, so setBody also takes effect after registration. A scripted
    // answer skips the handler's validation too.
    auto it = state->bodies.find(endpoint);
    if (it != state->bodies.end()) return Reply{.body = it->second};
    return handler(request);
  };
}

Handler tagListHandler(TagStatePtr state) {
  return [state](const RecordedRequest& request) {
    const auto sent = nlohmann::json::parse(request.body, nullptr, false);
    // All four fields are required; listing without a filter means sending an empty `tag`, not
    // leaving it out.
    if (!sent.is_object() || !tagIsText(sent, "groupId") || !tagIsNumber(sent, "size") ||
        !tagIsNumber(sent, "page") || !tagIsText(sent, "tag")) {
      return tagBadRequest();
    }
    const std::string keyword = sent["tag"].get<std::string>();
    const int page = std::max(1, sent["page"].get<int>());
    const int size = std::max(1, sent["size"].get<int>());
    // Worked out before the script is asked, so scripted answers are held as well.
    const auto delay = state->listDelay ? state->listDelay(keyword, page) : std::chrono::milliseconds(0);
    if (state->listScript) {
      // A script that returns none for this keyword and page falls through to the stored tags.
      if (auto body = state->listScript(keyword, page)) return Reply{.body = *body, .delay = delay};
    }
    const std::string groupId = sent["groupId"].get<std::string>();
    auto& list = state->tags[groupId];
    // Sorts the stored list itself, which is where the weights of created and edited tags take
    // effect. It has to come before the matching, since `matching` points into this list and
    // sorting would move other tags under those pointers.
    state->sortGroup(list);
    const std::string needle = tagLower(keyword);
    std::vector<const StandinTag*> matching;
    for (const auto& t : list) {
      if (needle.empty() || tagLower(t.tag).find(needle) != std::string::npos) matching.push_back(&t);
    }
    nlohmann::json rows = nlohmann::json::array();
    // With 45 matches at size 20, page 2 gives indexes 20 to 39, page 3 gives 40 to 44, and page 4
    // gives an empty list.
    const std::size_t from = static_cast<std::size_t>((page - 1) * size);
    for (std::size_t i = from; i < matching.size() && i < from + static_cast<std::size_t>(size); ++i) {
      rows.push_back(tagRecord(groupId, *matching[i]));
    }
    // `total` counts the matches on all pages.
    Reply reply = tagAnswer({{"list", std::move(rows)}, {"total", matching.size()}}, 1, "success");
    reply.delay = delay;
    return reply;
  };
}

Handler tagCreateHandler(TagStatePtr state) {
  return [state](const RecordedRequest& request) {
    const auto sent = nlohmann::json::parse(request.body, nullptr, false);
    if (!sent.is_object() || !tagIsText(sent, "groupId") || !tagIsText(sent, "tag") ||
        !tagIsText(sent, "color") || !tagIsText(sent, "desc") || !tagIsNumber(sent, "sort")) {
      return tagBadRequest();
    }
    // An empty name is a refusal with code 0, not a bad request, and uses up no id.
    if (sent["tag"].get<std::string>().empty()) return tagAnswer(nullptr, 0, "标签名称不能为空");
    const std::string groupId = sent["groupId"].get<std::string>();
    // Appended at the end of the list whatever its weight; the place is settled when the list is
    // next sorted.
    StandinTag t{state->nextId++, sent["tag"].get<std::string>(), sent["color"].get<std::string>(),
                 sent["desc"].get<std::string>(), sent["sort"].get<std::int64_t>()};
    state->tags[groupId].push_back(std::move(t));
    state->notify(groupId);
    return tagAnswer(nullptr, 1, "添加成功");
  };
}

Handler tagEditHandler(TagStatePtr state) {
  return [state](const RecordedRequest& request) {
    const auto sent = nlohmann::json::parse(request.body, nullptr, false);
    if (!sent.is_object() || !tagIsNumber(sent, "id") || !tagIsText(sent, "groupId") ||
        !tagIsText(sent, "tag") || !tagIsText(sent, "color") || !tagIsText(sent, "desc") ||
        !tagIsNumber(sent, "sort")) {
      return tagBadRequest();
    }
    if (sent["tag"].get<std::string>().empty()) return tagAnswer(nullptr, 0, "标签名称不能为空");
    const std::string groupId = sent["groupId"].get<std::string>();
    // Only the named group is searched, so a tag id that belongs to another group is answered as
    // not existing.
    for (auto& t : state->tags[groupId]) {
      if (t.id != sent["id"].get<std::int64_t>()) continue;
      t.tag = sent["tag"].get<std::string>();
      t.color = sent["color"].get<std::string>();
      t.desc = sent["desc"].get<std::string>();
      // The list is not sorted again here, which is left to the next listing.
      t.sort = sent["sort"].get<std::int64_t>();
      state->notify(groupId);
      return tagAnswer(nullptr, 1, "修改成功");
    }
    return tagAnswer(nullptr, 0, "标签组不存在");
  };
}

// The request carries only the tag id, so the group comes from groupOf, and has to be found before
// the tag is erased or there would be no group to notify. Success is code 0 here, whereas create,
// edit and sort answer 1.
Handler tagDeleteHandler(TagStatePtr state) {
  return [state](const RecordedRequest& request) {
    const auto sent = nlohmann::json::parse(request.body, nullptr, false);
    if (!sent.is_object() || !tagIsNumber(sent, "id")) return tagBadRequest();
    const std::int64_t id = sent["id"].get<std::int64_t>();
    const std::string groupId = state->groupOf(id);
    if (groupId.empty()) return tagAnswer(nullptr, -1, "标签组不存在");
    auto& list = state->tags[groupId];
    list.erase(std::remove_if(list.begin(), list.end(), [&](const StandinTag& t) { return t.id == id; }),
               list.end());
    // The members go with the tag, or the member endpoint would still list them under the deleted
    // id.
    state->members.erase(id);
    state->notify(groupId);
    return tagAnswer(nullptr, 0, "删除成功");
  };
}

// `sort` is a text that itself holds a JSON array, with ids and weights as text too, such as
// [{"groupId":"g1","tagId":"90001","sort":"3"}].
Handler tagSortHandler(TagStatePtr state) {
  return [state](const RecordedRequest& request) {
    const auto sent = nlohmann::json::parse(request.body, nullptr, false);
    if (!sent.is_object() || !tagIsText(sent, "sort") || !tagIsText(sent, "groupId")) {
      return tagBadRequest();
    }
    const auto order = nlohmann::json::parse(sent["sort"].get<std::string>(), nullptr, false);
    if (!order.is_array()) return tagBadRequest();
    const std::string groupId = sent["groupId"].get<std::string>();
    // Weights are collected first and applied after the loop, so one bad entry or an entry for
    // another group rejects the request with nothing changed. If a tag is named twice, the last
    // weight counts.
    std::map<std::int64_t, std::int64_t> weights;
    for (const auto& entry : order) {
      if (!entry.is_object() || !tagIsText(entry, "groupId") || !tagIsText(entry, "tagId") ||
          !tagIsText(entry, "sort")) {
        return tagBadRequest();
      }
      auto id = tagNumberText(entry["tagId"].get<std::string>());
      auto weight = tagNumberText(entry["sort"].get<std::string>());
      if (!id || !weight || entry["groupId"].get<std::string>() != groupId) return tagBadRequest();
      weights[*id] = *weight;
    }
    auto& list = state->tags[groupId];
    for (auto& t : list) {
      // Tags missing from the request keep their weight, and ids the group does not have are
      // ignored.
      auto w = weights.find(t.id);
      if (w != weights.end()) t.sort = w->second;
    }
    state->sortGroup(list);
    state->notify(groupId);
    return tagAnswer(nullptr, 1, "排序成功");
  };
}

Handler tagMembersHandler(TagStatePtr state) {
  return [state](const RecordedRequest& request) {
    proto::TagGroupMemberListRequest sent;
    if (!sent.ParseFromString(request.body)) return tagBadRequest();
    // A request without a positive page size gets 50 members per page.
    const int size = sent.pagination().size() > 0 ? sent.pagination().size() : 50;
    const int page = std::max(1, sent.pagination().page());
    // An unknown tag id is answered as a success with no members and a total of 0.
    const auto& all = state->members[sent.taggroupid()];
    proto::GroupMemberListResponse answer;
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    const std::size_t from = static_cast<std::size_t>((page - 1) * size);
    for (std::size_t i = from; i < all.size() && i < from + static_cast<std::size_t>(size); ++i) {
      *answer.add_members() = all[i];
    }
    answer.set_memberstotal(static_cast<std::int64_t>(all.size()));
    return Reply{.contentType = kProtobuf, .body = answer.SerializeAsString()};
  };
}

// Serves both directions, with `relate` fixed at registration. An unknown tag is refused with -1
// either way, and success is code 0.
Handler tagRelateHandler(TagStatePtr state, bool relate) {
  return [state, relate](const RecordedRequest& request) {
    const auto sent = nlohmann::json::parse(request.body, nullptr, false);
    if (!sent.is_object() || !tagIsText(sent, "userId") || !tagIsNumber(sent, "tagGroupId")) {
      return tagBadRequest();
    }
    const std::string userId = sent["userId"].get<std::string>();
    const std::int64_t tagId = sent["tagGroupId"].get<std::int64_t>();
    const std::string groupId = state->groupOf(tagId);
    if (groupId.empty()) return tagAnswer(nullptr, -1, "标签组不存在");
    auto& members = state->members[tagId];
    auto held = std::find_if(members.begin(), members.end(),
                             [&](const proto::GroupMember& m) { return m.user().userid() == userId; });
    if (relate) {
      // Relating twice is refused, so this endpoint never lists a user twice under one tag.
      if (held != members.end()) return tagAnswer(nullptr, -1, "该成员已关联此标签");
      // The member record comes from the lookup, so without one set every relation is refused as
      // if the user were not in the group.
      std::optional<proto::GroupMember> member =
          state->lookup ? state->lookup(groupId, userId) : std::nullopt;
      if (!member) return tagAnswer(nullptr, -1, "该用户不在群内");
      members.push_back(std::move(*member));
    } else {
      if (held == members.end()) return tagAnswer(nullptr, -1, "该成员未关联此标签");
      members.erase(held);
    }
    // Comes after the change, so a callback that calls tagsOf sees the new set of tags.
    state->notify(groupId);
    return tagAnswer(nullptr, 0, relate ? "关联成功" : "取消关联成功");
  };
}

}  // namespace

GroupTagsStandin::GroupTagsStandin(StandinService& service) : state_(std::make_shared<State>()) {
  // The constant is passed twice because tagScripted uses it as the key for scripted bodies; it
  // has to be the one given to setBody.
  service.on("POST", kGroupTagListEndpoint,
             tagScripted(state_, kGroupTagListEndpoint, tagListHandler(state_)));
  service.on("POST", kGroupTagCreateEndpoint,
             tagScripted(state_, kGroupTagCreateEndpoint, tagCreateHandler(state_)));
  service.on("POST", kGroupTagEditEndpoint,
             tagScripted(state_, kGroupTagEditEndpoint, tagEditHandler(state_)));
  service.on("POST", kGroupTagDeleteEndpoint,
             tagScripted(state_, kGroupTagDeleteEndpoint, tagDeleteHandler(state_)));
  service.on("POST", kGroupTagSortEndpoint,
             tagScripted(state_, kGroupTagSortEndpoint, tagSortHandler(state_)));
  service.on("POST", kGroupTagMembersEndpoint,
             tagScripted(state_, kGroupTagMembersEndpoint, tagMembersHandler(state_)));
  service.on("POST", kGroupTagRelateEndpoint,
             tagScripted(state_, kGroupTagRelateEndpoint, tagRelateHandler(state_, true)));
  service.on("POST", kGroupTagRelateCancelEndpoint,
             tagScripted(state_, kGroupTagRelateCancelEndpoint, tagRelateHandler(state_, false)));
}

GroupTagsStandin::~GroupTagsStandin() = default;

void GroupTagsStandin::putTags(const std::string& groupId, std::vector<StandinTag> tags) {
  state_->tags[groupId] = std::move(tags);
  // Keeps created ids clear of those put in: after a tag with id 95000 the next one gets 95001,
  // while lower ids leave the counter alone. It reads the stored list because `tags` has been
  // moved from.
  for (const auto& t : state_->tags[groupId]) state_->nextId = std::max(state_->nextId, t.id + 1);
}

std::vector<StandinTag> GroupTagsStandin::tags(const std::string& groupId) const {
  // A copy is sorted, so reading the tags leaves the stored order as it is.
  auto list = state_->tags[groupId];
  state_->sortGroup(list);
  return list;
}

// Replaces the tag's members without checking that the tag exists, and without calling the change
// callback.
void GroupTagsStandin::putTagMembers(std::int64_t tagId, std::vector<proto::GroupMember> members) {
  state_->members[tagId] = std::move(members);
}

std::vector<proto::GroupMember> GroupTagsStandin::tagMembers(std::int64_t tagId) const {
  return state_->members[tagId];
}

void GroupTagsStandin::setMemberLookup(MemberLookup lookup) { state_->lookup = std::move(lookup); }

void GroupTagsStandin::setOnChanged(std::function<void(const std::string&)> changed) {
  state_->changed = std::move(changed);
}

// Goes through tags(), so the result is in descending weight. The records carry id, group, name
// and color, but not the description or the weight. A user put in twice under one tag yields that
// tag twice.
std::vector<proto::TagGroup> GroupTagsStandin::tagsOf(const std::string& groupId,
                                                      const std::string& userId) const {
  std::vector<proto::TagGroup> carried;
  for (const auto& t : tags(groupId)) {
    for (const auto& m : state_->members[t.id]) {
      if (m.user().userid() != userId) continue;
      proto::TagGroup tag;
      tag.set_id(t.id);
      tag.set_groupid(groupId);
      tag.set_tag(t.tag);
      tag.set_color(t.color);
      carried.push_back(std::move(tag));
    }
  }
  return carried;
}

// None removes the script and the endpoint's handler answers again, from the state as it was
// before.
void GroupTagsStandin::setBody(const std::string& endpoint, std::optional<std::string> body) {
  if (body) {
    state_->bodies[endpoint] = std::move(*body);
  } else {
    state_->bodies.erase(endpoint);
  }
}

void GroupTagsStandin::setListScript(ListScript script) { state_->listScript = std::move(script); }

void GroupTagsStandin::setListDelay(ListDelay delay) { state_->listDelay = std::move(delay); }

}  // namespace standin
