#include "features/groups/group_settings_api.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "core/api/quiet_post.h"

namespace groups {

core::Task<std::string> editAutoDeleteMessage(std::string groupId, int days) {
  nlohmann::ordered_json body = {{"groupId", std::move(groupId)}, {"autoDeleteMessage", days}};
  auto call = core::postJsonOrEmpty(kAutoDeletePath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> editGroupKeyword(std::string groupId, std::string keyword) {
  nlohmann::ordered_json body = {{"groupId", std::move(groupId)}, {"keyword", std::move(keyword)}};
  auto call = core::postJsonOrEmpty(kGroupKeywordPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> editMyGroupNickname(std::string groupId, std::string nickname) {
  nlohmann::ordered_json body = {{"groupId", std::move(groupId)},
                                 {"nickname", std::move(nickname)}};
  auto call = core::postJsonOrEmpty(kMyGroupNicknamePath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> getShopEntryStatus(std::string groupId) {
  nlohmann::ordered_json body = {{"groupId", std::move(groupId)}};
  auto call = core::postJsonOrEmpty(kShopEntryStatusPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> editShopEntry(std::string groupId, int position) {
  nlohmann::ordered_json body = {{"groupId", std::move(groupId)}, {"entryPosition", position}};
  auto call = core::postJsonOrEmpty(kEditShopEntryPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> editStopMemberUpload(std::string groupId, int value) {
  nlohmann::ordered_json body = {{"groupId", std::move(groupId)},
                                 {"stopMemberUploadGroupFile", value}};
  auto call = core::postJsonOrEmpty(kStopMemberUploadPath, std::move(body));
  co_return co_await std::move(call);
}

core::Task<std::string> setMsgTypeLimit(std::string groupId, std::string restriction) {
  nlohmann::ordered_json body = {{"groupId", std::move(groupId)}, {"type", std::move(restriction)}};
  auto call = core::postJsonOrEmpty(kMsgTypeLimitPath, std::move(body));
  co_return co_await std::move(call);
}

}  // namespace groups
