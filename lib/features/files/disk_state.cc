/*
 * Turns the cloud disk service's JSON answers into held state and toasts. Lists and usage live in
 * one holder per key; a load asks the service, checks that it is still the latest of its holder,
 * and then publishes. Folder creation, rename and removal go through runChange, which awaits the
 * request, drops the answer if the session changed, and passes it to a handler that toasts and
 * reloads the folder. Answers are read defensively, so a missing or mistyped field becomes an
 * empty or zero value instead of an exception.
 */
#include "features/files/disk_state.h"

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/proto/enums.pb.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/chat/chat_info.h"
#include "features/files/disk_api.h"
#include "ui/format/file_size.h"

namespace files {

namespace {

constexpr int kDiskSuccess = 1;
constexpr const char* kUsagePrefix = "云盘使用情况： ";

// The contains test has to come first: operator[] on a const json object with an absent key is
// undefined behaviour. A code sent as the string "1" or as 1.0 does not count as success.
bool succeeded(const nlohmann::json& answer) {
  return answer.is_object() && answer.contains("code") && answer["code"].is_number_integer() &&
         answer["code"].get<std::int64_t>() == kDiskSuccess;
}

// The result points into `answer`, so it must not outlive it. Null covers both an absent data and
// one that is not an object, such as an array.
const nlohmann::json* dataOf(const nlohmann::json& answer) {
  if (!answer.is_object()) return nullptr;
  const auto data = answer.find("data");
  return data != answer.end() && data->is_object() ? &*data : nullptr;
}

// code 1: the toast and the folder's reload; else the server's msg.
void handleChangeAnswer(core::Container& container, const DiskFolder& folder,
                        const std::string& answer, const char* done) {
  const nlohmann::json parsed = core::parseJson(answer);
  if (succeeded(parsed)) {
    app::showToast(done);
    startDiskFileListLoad(container, folder);
    return;
  }
  // An answer without a text msg, including one that did not parse to an object, shows nothing.
  if (parsed.is_object() && parsed.contains("msg") && parsed["msg"].is_string()) {
    app::showToast(parsed["msg"].get<std::string>());
  }
}

// `folder` and `request` are taken by value so that the coroutine frame owns them across the
// suspension. `container` is a reference and has to outlive the request.
template <class Request, class Handler>
core::Task<void> runChange(core::Container& container, DiskFolder folder, Request request,
                           Handler handler) {
  const std::int64_t generation = core::sessionGeneration;
  std::string answer;
  try {
    answer = co_await std::move(request);
  } catch (...) {
    core::logApiError(std::current_exception());
    co_return;
  }
  // The user may have signed out or switched while the request ran; the handler would then toast
  // and reload in a session that never asked.
  if (!core::isSessionCurrent(generation)) co_return;
  handler(container, folder, answer);
}

}  // namespace

// 0 stands for an absent key, a text, a fraction and a real 0 alike. The rename and remove actions
// rely on this: an item without a usable id reads as id 0 and is left alone.
std::int64_t diskItemInt(const DiskItem& item, const char* key) {
  if (!item.is_object()) return 0;
  const auto found = item.find(key);
  return found != item.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

std::string diskItemText(const DiskItem& item, const char* key) {
  if (!item.is_object()) return "";
  const auto found = item.find(key);
  return found != item.end() && found->is_string() ? found->get<std::string>() : "";
}

std::string diskListKey(const std::string& chatId, std::int64_t folderId) {
  return chatId + "_" + std::to_string(folderId);
}

core::Task<void> DiskFileListNotifier::loadDiskFileList(DiskFolder folder) {
  // Numbers this load. If loads 1 and 2 overlap and 2 answers first, it matches loads_ and
  // publishes; when 1 resumes it finds 1 != 2 and leaves the fresher list in place.
  const std::uint64_t load = ++loads_;
  auto request = fetchDiskFileList(folder.chatId, folder.chatType, folder.folderId);
  // A failed request throws here, before setState, so the list shown so far survives.
  const std::string text = co_await std::move(request);
  if (load != loads_) co_return;  // a newer load answers for this folder
  const nlohmann::json answer = core::parseJson(text);
  std::vector<DiskItem> items;
  if (succeeded(answer)) {
    if (const nlohmann::json* data = dataOf(answer)) {
      const auto list = data->find("list");
      if (list != data->end() && list->is_array()) {
        for (const auto& item : *list) {
          // Elements that are not objects are dropped here, so readers of the list can expect
          // fields in every item.
          if (item.is_object()) items.push_back(item);
        }
      }
    }
  }
  setState(std::move(items));
}

void DiskFileListNotifier::startLoad(DiskFolder folder) {
  // The lambda captures nothing and takes its values as parameters, because those are copied into
  // the coroutine frame. Captures would live in the closure, a temporary that is gone once this
  // statement ends, while the load is still suspended.
  spawn([](DiskFileListNotifier* self, DiskFolder f) -> core::Task<void> {
    try {
      auto load = self->loadDiskFileList(std::move(f));
      co_await std::move(load);
    } catch (...) {
      core::logApiError(std::current_exception());
    }
  }(this, std::move(folder)));
}

core::Task<void> DiskUsageNotifier::loadDiskUsage(std::string chatId, int chatType) {
  const std::uint64_t load = ++loads_;
  auto request = fetchDiskUsage(std::move(chatId), chatType);
  const std::string text = co_await std::move(request);
  // Same overtaking rule as for the list: an older answer must not overwrite a newer figure.
  if (load != loads_) co_return;
  const nlohmann::json answer = core::parseJson(text);
  std::int64_t used = 0;
  if (succeeded(answer)) {
    // A success without data, or with a totalSize that is not an integer, publishes 0.
    if (const nlohmann::json* data = dataOf(answer)) used = diskItemInt(*data, "totalSize");
  }
  setState(used);
}

void DiskUsageNotifier::startLoad(std::string chatId, int chatType) {
  spawn([](DiskUsageNotifier* self, std::string id, int type) -> core::Task<void> {
    try {
      auto load = self->loadDiskUsage(std::move(id), type);
      co_await std::move(load);
    } catch (...) {
      core::logApiError(std::current_exception());
    }
  }(this, std::move(chatId), chatType));
}

const core::FamilyProvider<DiskFileListNotifier> diskFileListProvider{
    "diskFileListProvider",
    [](core::Container&, const std::string&) { return core::makeHolder<DiskFileListNotifier>(); }};

// Keyed by the bare chat id, unlike the lists, since usage counts for the whole disk and not for
// one folder.
const core::FamilyProvider<DiskUsageNotifier> diskUsageProvider{
    "diskUsageProvider",
    [](core::Container&, const std::string&) { return core::makeHolder<DiskUsageNotifier>(); }};

void startDiskFileListLoad(core::Container& container, const DiskFolder& folder) {
  container.get(diskFileListProvider, diskListKey(folder.chatId, folder.folderId))
      ->startLoad(folder);
}

bool canEditDiskItem(core::Container& container, const std::string& chatId, int chatType,
                     const DiskItem& item) {
  const std::string uploader = diskItemText(item, "uploadBy");
  // The empty check matters: an item without uploadBy would otherwise match a user id that is
  // empty too.
  if (!uploader.empty() && uploader == core::currentUser.userid()) return true;
  if (chatType != proto::CT_GROUP) return false;
  // Reached for groups only; in other chat types the uploader alone may edit. The level comes from
  // the chat info held at this moment, nothing is fetched or awaited.
  const int level = container.get(chat::chatInfoProvider, chatId)->state().myLevel;
  return level == kOwnerLevel || level == kAdminLevel;
}

// The two memberships act independently: a member in a non-member's group gets 1024 MB per file
// and 512 MB in total.
DiskLimits diskLimits(bool userIsVip, bool ownerIsVip) {
  DiskLimits limits;
  if (userIsVip) limits.fileMb = kDiskMemberFileMb;
  if (ownerIsVip) limits.totalMb = kDiskMemberTotalMb;
  return limits;
}

std::string diskUsageLine(std::int64_t usedBytes, std::int64_t totalMb) {
  return std::string(kUsagePrefix) + ui::formatFileSize(usedBytes) + " / " +
         ui::formatFileSize(totalMb * 1048576) + " ";
}

std::optional<int> ownerVipOfAnswer(const std::string& answer) {
  const nlohmann::json parsed = core::parseJson(answer);
  if (!succeeded(parsed)) return std::nullopt;
  const nlohmann::json* data = dataOf(parsed);
  // Success without data means "not a member" (0), which callers can tell from "no usable answer"
  // (none).
  if (!data) return 0;
  return static_cast<int>(diskItemInt(*data, "isVip"));
}

void onDiskCreateFolderAnswer(core::Container& container, const DiskFolder& folder,
                              const std::string& answer) {
  handleChangeAnswer(container, folder, answer, kDiskCreated);
}

void onDiskRenameAnswer(core::Container& container, const DiskFolder& folder,
                        const std::string& answer) {
  handleChangeAnswer(container, folder, answer, kDiskRenamed);
}

void onDiskRemoveAnswer(core::Container& container, const DiskFolder& folder,
                        const std::string& answer) {
  handleChangeAnswer(container, folder, answer, kDiskRemoved);
}

core::Task<void> createFolderIn(core::Container& container, DiskFolder folder, std::string name) {
  if (name.find_first_of("\n\r") != std::string::npos) {
    app::showToast(kDiskLineBreak);
    co_return;
  }
  // The request gets the fields of `folder` first; runChange then takes its own copy, so the
  // reload hits the folder the request was made for.
  auto request = createDiskFolder(folder.chatId, folder.chatType, name, folder.folderId);
  co_await runChange(container, folder, std::move(request), &onDiskCreateFolderAnswer);
}

core::Task<void> renameItemIn(core::Container& container, DiskFolder folder, DiskItem item,
                              std::string name) {
  const std::int64_t id = diskItemInt(item, "id");
  if (id == 0) co_return;
  auto request = renameDiskItem(id, static_cast<int>(diskItemInt(item, "objectType")), name);
  co_await runChange(container, folder, std::move(request), &onDiskRenameAnswer);
}

core::Task<void> removeItemFrom(core::Container& container, DiskFolder folder, DiskItem item) {
  const std::int64_t id = diskItemInt(item, "id");
  // Also stops items whose id is missing or not an integer, as diskItemInt reads those as 0.
  if (id == 0) co_return;
  auto request = removeDiskItem(id, static_cast<int>(diskItemInt(item, "objectType")));
  co_await runChange(container, folder, std::move(request), &onDiskRemoveAnswer);
}

}  // namespace files
