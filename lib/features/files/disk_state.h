// A group's cloud disk: its items, the holders of a folder's list and of the disk's usage,
// who may change an item, the size limits, and the folder, rename and remove actions with
// their answer handlers.
//
//   files::DiskFolder folder{chatId, chatType, folderId};
//   files::startDiskFileListLoad(container, folder);
//   auto items = container.get(files::diskFileListProvider, files::diskListKey(chatId, 0));
//
// A load that a newer one of the same holder overtook is dropped, so a slow answer never
// replaces a fresher list. Main loop only.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace core {
class Container;
}

namespace files {

// One element of the list answer, as it came.
using DiskItem = nlohmann::json;

inline constexpr int kDiskFolder = 1;
inline constexpr int kDiskFile = 2;
inline constexpr int kOwnerLevel = 100;
inline constexpr int kAdminLevel = 2;

inline constexpr const char* kDiskNoRight = "您无权更改此文件";
inline constexpr const char* kDiskLineBreak = "输入包含行分隔符，请重新输入。";
inline constexpr const char* kDiskCreated = "创建成功";
inline constexpr const char* kDiskRenamed = "修改成功";
inline constexpr const char* kDiskRemoved = "移除成功";
inline constexpr const char* kDiskRename = "重命名";
inline constexpr const char* kDiskRemove = "删除";

std::int64_t diskItemInt(const DiskItem& item, const char* key);
std::string diskItemText(const DiskItem& item, const char* key);

// The folder a page shows.
struct DiskFolder {
  std::string chatId;
  int chatType = 0;
  std::int64_t folderId = 0;
};

// chat id, "_", folder id: "g-1_0" is the root of g-1.
std::string diskListKey(const std::string& chatId, std::int64_t folderId);

class DiskFileListNotifier : public core::Notifier<std::vector<DiskItem>> {
 public:
  DiskFileListNotifier() : Notifier({}, "云盘列表销毁") {}
  // Code 1 publishes data.list, another code an empty list; a failed request raises and
  // leaves the list.
  core::Task<void> loadDiskFileList(DiskFolder folder);
  void startLoad(DiskFolder folder);

 private:
  std::uint64_t loads_ = 0;
};

class DiskUsageNotifier : public core::Notifier<std::int64_t> {
 public:
  DiskUsageNotifier() : Notifier(0, "云盘用量销毁") {}
  // Code 1 publishes data.totalSize, another code 0; a failure raises and leaves it.
  core::Task<void> loadDiskUsage(std::string chatId, int chatType);
  void startLoad(std::string chatId, int chatType);
  void add(std::int64_t bytes) { setState(state() + bytes); }

 private:
  std::uint64_t loads_ = 0;
};

extern const core::FamilyProvider<DiskFileListNotifier> diskFileListProvider;
extern const core::FamilyProvider<DiskUsageNotifier> diskUsageProvider;

void startDiskFileListLoad(core::Container& container, const DiskFolder& folder);

// The uploader or creator, or the group's owner or an administrator.
bool canEditDiskItem(core::Container& container, const std::string& chatId, int chatType,
                     const DiskItem& item);

struct DiskLimits {
  std::int64_t fileMb = 100;
  std::int64_t totalMb = 512;
};
inline constexpr std::int64_t kDiskMemberFileMb = 1024;
inline constexpr std::int64_t kDiskMemberTotalMb = 1024;
// The signed-in user's membership raises the file limit, the owner's the total.
DiskLimits diskLimits(bool userIsVip, bool ownerIsVip);

// "云盘使用情况： 0 B / 512.0 MB ".
std::string diskUsageLine(std::int64_t usedBytes, std::int64_t totalMb);

// What checkGroupOwnerVip answered: data.isVip for code 1, none otherwise.
std::optional<int> ownerVipOfAnswer(const std::string& answer);

// The answer handlers of create, rename and remove: code 1 toasts and reloads `folder`,
// another code toasts msg.
void onDiskCreateFolderAnswer(core::Container& container, const DiskFolder& folder,
                              const std::string& answer);
void onDiskRenameAnswer(core::Container& container, const DiskFolder& folder,
                        const std::string& answer);
void onDiskRemoveAnswer(core::Container& container, const DiskFolder& folder,
                        const std::string& answer);

// The name dialogs' confirms. A folder name with a line feed or carriage return is
// refused with a toast and nothing is sent; a new name is sent as typed. Items with id 0
// change nothing. A failed request is logged and shows nothing.
core::Task<void> createFolderIn(core::Container& container, DiskFolder folder, std::string name);
core::Task<void> renameItemIn(core::Container& container, DiskFolder folder, DiskItem item,
                              std::string name);
core::Task<void> removeItemFrom(core::Container& container, DiskFolder folder, DiskItem item);

}  // namespace files
