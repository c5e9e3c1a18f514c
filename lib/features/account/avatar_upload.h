// The steps the avatar, nickname and profile dialogs share: picking and uploading an
// avatar, the edit counts of the task information, and the first-change reward notice.
//
//   auto path = co_await pickAvatarPath(window);            // toasts a file over 10 MiB
//   if (!path) co_return;
//   AvatarChange change = co_await changeAvatar(*path);      // loading shown meanwhile
//   if (change.ok) ... change.avatarUrl ...
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/async/task.h"

typedef struct _GtkWindow GtkWindow;

namespace account {

inline constexpr const char* kTooLargeImage = "图片不能超过10MB，请重新选择。";
inline constexpr const char* kChangeDone = "修改成功";
inline constexpr const char* kNetworkError = "网络错误";
inline constexpr const char* kAvatarReward = "首次修改头像成功，获得5金币";
inline constexpr const char* kNicknameReward = "首次修改昵称成功，获得5金币";
inline constexpr const char* kRewardNoticeKey = "accountRewardNotice";
inline constexpr const char* kCoinAsset = "images/dashboard/dashboard_coin.png";

// The picked image's local path; none when cancelled, without a local path, or over
// kAvatarMaxBytes (toasted).
core::Task<std::optional<std::string>> pickAvatarPath(GtkWindow* parent);

struct AvatarChange {
  bool ok = false;        // the service took the new avatar
  std::string avatarUrl;  // the uploaded image's address, once uploaded
};

// Uploads the file and sets it as the avatar, under the loading indicator; every failure
// is toasted (the key or the upload: "图片上传失败"; a refusal: the answer's message; no
// answer: "网络错误"). On success currentUser.avatarUrl is the new address.
core::Task<AvatarChange> changeAvatar(std::string path);

// The user's count of changes of this kind (avatarEditNumber, nicknameEditNumber) from
// myTaskInfoProvider, waiting for a load on its way; 1 when it cannot be known.
core::Task<std::int64_t> editCount(std::string key);
// Loads the task information afresh (dialogs call it when they open and after a change).
void refreshTaskInfo();
// Refreshes currentUserProvider; nobody waits for it.
void refreshCurrentUser();

// The coin picture above the text at the top of the window, for 2 seconds.
void showRewardNotice(const std::string& text);

}  // namespace account
