// A bot's permissions inside one group: the list the server keeps, read and switched one
// key at a time.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "core/async/task.h"

namespace groups {

inline constexpr char kBotPermissionGetPath[] = "v1/bot/group-permission-get";
inline constexpr char kBotPermissionEditPath[] = "v1/bot/group-permission-edit";
inline constexpr char kPermissionLoadFailed[] = "加载权限失败";
inline constexpr char kPermissionListMissing[] = "服务端未返回权限列表，请更新服务端后重试";
inline constexpr char kPermissionBadRecord[] = "权限数据格式错误";
inline constexpr char kPermissionUnreadable[] = "无法解析服务端响应";
inline constexpr char kPermissionSaved[] = "修改成功";
inline constexpr char kPermissionSaveFailed[] = "保存失败，正在重新读取权限";

struct BotGroupPermission {
  std::string key;
  std::string name;
  std::string description;
  bool enabled = false;
};

// {"botId", "groupId"}: the answer body; a failure is logged and gives "".
core::Task<std::string> getBotGroupPermissions(std::string botId, std::string groupId);
// {"botId", "groupId", "permissions": {key: enabled}} with only the one key changed; a
// failure is logged and gives "".
core::Task<std::string> editBotGroupPermissions(std::string botId, std::string groupId,
                                                std::string key, bool enabled);

// The records of a load answer in their order, or the text the dialog shows instead: a
// refusal "Exception: " and its msg, a list or record of the wrong shape "FormatException: "
// and its reason, and an answer that is no JSON object (a failed request's "") the same.
using PermissionLoad = std::variant<std::vector<BotGroupPermission>, std::string>;
PermissionLoad readBotGroupPermissions(const std::string& body);

// True for an edit answer whose code is 1.
bool permissionEditAccepted(const std::string& body);

}  // namespace groups
