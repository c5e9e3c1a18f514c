// The JSON requests of the group settings (property dialogs, advanced settings, message-type
// limits). Each answers the envelope text and gives "" after a logged failure.
#pragma once

#include <string>

#include "core/async/task.h"

namespace groups {

inline constexpr char kAutoDeletePath[] = "v1/group/edit-auto-delete-message";
inline constexpr char kGroupKeywordPath[] = "v1/group/edit-group-keyword";
inline constexpr char kMyGroupNicknamePath[] = "v1/group/edit-my-group-nickname";
inline constexpr char kShopEntryStatusPath[] = "v1/group/shop-entry-status";
inline constexpr char kEditShopEntryPath[] = "v1/group/edit-shop-entry";
inline constexpr char kStopMemberUploadPath[] = "v1/group/edit-stop-member-upload-group-file";
inline constexpr char kMsgTypeLimitPath[] = "v1/group/msg-type-limit";

// {"groupId", "autoDeleteMessage"} (days, 0: never).
core::Task<std::string> editAutoDeleteMessage(std::string groupId, int days);
core::Task<std::string> editGroupKeyword(std::string groupId, std::string keyword);
core::Task<std::string> editMyGroupNickname(std::string groupId, std::string nickname);
core::Task<std::string> getShopEntryStatus(std::string groupId);
core::Task<std::string> editShopEntry(std::string groupId, int position);
// {"groupId", "stopMemberUploadGroupFile"}: 1 forbids plain members to upload.
core::Task<std::string> editStopMemberUpload(std::string groupId, int value);
// {"groupId", "type"}: the comma list of the content types members may not send.
core::Task<std::string> setMsgTypeLimit(std::string groupId, std::string restriction);

}  // namespace groups
