#include "features/groups/group_tags.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/api/api_client.h"
#include "core/api/quiet_post.h"
#include "core/proto/group.pb.h"
#include "features/groups/group_settings.h"
#include "ui/format/color.h"
#include "core/text/json_text.h"

namespace groups {

namespace {

core::Task<std::string> tagRelateCall(const char* path, std::string userId,
                                      std::int64_t tagGroupId) {
  nlohmann::ordered_json body = {{"userId", std::move(userId)}, {"tagGroupId", tagGroupId}};
  auto call = core::postJsonOrEmpty(path, std::move(body));
  co_return co_await std::move(call);
}

}  // namespace

core::Task<std::string> listGroupTags(std::string groupId, int page, std::string keyword) {
  nlohmann::ordered_json body = {{"groupId", std::move(groupId)},
                                 {"size", kGroupTagPageSize},
                                 {"page", page},
                                 {"tag", std::move(keyword)}};
  auto call = core::postJsonOrEmpty(kGroupTagListPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> createGroupTag(std::string groupId, std::string tag, std::string color,
                                       std::string desc) {
  nlohmann::ordered_json body = {{"groupId", std::move(groupId)},
                                 {"tag", std::move(tag)},
                                 {"color", std::move(color)},
                                 {"desc", std::move(desc)},
                                 {"sort", 0}};
  auto call = core::postJsonOrEmpty(kGroupTagCreatePath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> editGroupTag(std::int64_t id, std::string groupId, std::string tag,
                                     std::string color, std::string desc, std::int64_t sort) {
  nlohmann::ordered_json body = {{"id", id},
                                 {"groupId", std::move(groupId)},
                                 {"tag", std::move(tag)},
                                 {"color", std::move(color)},
                                 {"desc", std::move(desc)},
                                 {"sort", sort}};
  auto call = core::postJsonOrEmpty(kGroupTagEditPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> deleteGroupTag(std::int64_t id) {
  nlohmann::ordered_json body = {{"id", id}};
  auto call = core::postJsonOrEmpty(kGroupTagDeletePath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> sortGroupTags(std::string sortText, std::string groupId) {
  nlohmann::ordered_json body = {{"sort", std::move(sortText)}, {"groupId", std::move(groupId)}};
  auto call = core::postJsonOrEmpty(kGroupTagSortPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<proto::GroupMemberListResponse> listTagGroupMembers(std::string groupId,
                                                               std::int64_t tagGroupId, int page) {
  proto::TagGroupMemberListRequest request;
  request.mutable_pagination()->set_size(kTagMemberPageSize);
  request.mutable_pagination()->set_page(page);
  request.set_groupid(groupId);
  request.set_taggroupid(tagGroupId);
  try {
    std::string path = kGroupTagMembersPath;
    auto call = core::ApiClient::instance().protobuf().postMessage<proto::GroupMemberListResponse>(
        std::move(path), std::move(request));
    co_return co_await std::move(call);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  co_return proto::GroupMemberListResponse();
}

core::Task<std::string> relateTagMember(std::string userId, std::int64_t tagGroupId) {
  auto call = tagRelateCall(kGroupTagRelatePath, std::move(userId), tagGroupId);
  co_return co_await std::move(call);
}

core::Task<std::string> cancelTagRelate(std::string userId, std::int64_t tagGroupId) {
  auto call = tagRelateCall(kGroupTagRelateCancelPath, std::move(userId), tagGroupId);
  co_return co_await std::move(call);
}

std::optional<std::vector<GroupTag>> readGroupTagList(const std::string& body) {
  const nlohmann::json answer = core::parseJson(body);
  if (!answer.is_object()) return std::nullopt;
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return std::nullopt;
  auto list = data->find("list");
  if (list == data->end() || !list->is_array()) return std::nullopt;
  std::vector<GroupTag> tags;
  for (const nlohmann::json& entry : *list) {
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    std::optional<std::int64_t> idValue = id == entry.end() ? std::nullopt : readWholeNumber(*id);
    if (!idValue) continue;
    GroupTag tag;
    tag.id = *idValue;
    tag.tag = readRecordText(entry, "tag");
    tag.color = readRecordText(entry, "color");
    tag.desc = readRecordText(entry, "desc");
    auto sort = entry.find("sort");
    if (sort != entry.end()) tag.sort = readWholeNumber(*sort).value_or(0);
    tags.push_back(std::move(tag));
  }
  return tags;
}

std::string groupTagSortText(const std::string& groupId, const std::vector<GroupTag>& tags) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  const std::size_t count = tags.size();
  for (std::size_t j = 0; j < count; ++j) {
    list.push_back({{"groupId", groupId},
                    {"tagId", std::to_string(tags[j].id)},
                    {"sort", std::to_string(count - j)}});
  }
  return list.dump();
}

std::string tagColorText(std::uint32_t argb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(argb & 0xFFFFFFu));
  return text;
}

const std::vector<std::uint32_t>& tagColorPalette() {
  static const std::vector<std::uint32_t> palette = {
      0xFFF44336, 0xFFE91E63, 0xFF9C27B0, 0xFF673AB7, 0xFF3F51B5, 0xFF2196F3,
      0xFF03A9F4, 0xFF00BCD4, 0xFF009688, 0xFF4CAF50, 0xFF8BC34A, 0xFFCDDC39,
      0xFFFFEB3B, 0xFFFFC107, 0xFFFF9800, 0xFFFF5722, 0xFF795548, 0xFF9E9E9E,
      0xFF607D8B, 0xFF000000};
  return palette;
}

GroupTagDialogState initGroupTagDialogState() {
  GroupTagDialogState state;
  state.colorText = tagColorText(kDefaultTagColor);
  return state;
}

void fillGroupTagEditDialog(GroupTagDialogState& state, const GroupTag& tag) {
  state.tag = tag.tag;
  state.colorText = tag.color;
  state.desc = tag.desc;
  state.sortText = std::to_string(tag.sort);
  state.color = ui::parseHexColor(tag.color).value_or(kDefaultTagColor);
}

std::int64_t groupTagSortValue(const GroupTagDialogState& state, std::int64_t fallback) {
  return readWholeNumber(nlohmann::json(state.sortText)).value_or(fallback);
}

}  // namespace groups
