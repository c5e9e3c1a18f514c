/*
 * Each function fills a JSON object from its arguments and sends it through one shared helper,
 * which picks the client. Answers come back as unparsed text, so reading them and spotting an
 * error reported inside the body is up to the caller.
 */
#include "features/files/disk_api.h"

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"

namespace files {

namespace {

// Path and body are taken by value so that they live in the coroutine's frame across the
// suspension, whatever happens to the caller's copies.
core::Task<std::string> postDisk(std::string path, nlohmann::ordered_json body) {
  co_return co_await core::ApiClient::instance().json().postJson(std::move(path), std::move(body));
}

}  // namespace

core::Task<std::string> fetchDiskFileList(std::string chatId, int chatType, std::int64_t folderId) {
  // ordered_json writes the keys in the order they are assigned here, not sorted by name.
  nlohmann::ordered_json body;
  body["chatId"] = chatId;
  body["chatType"] = chatType;
  body["folderId"] = folderId;
  // The order is fixed here, so callers cannot ask for another one.
  body["sort"] = kDiskSortOrder;
  co_return co_await postDisk(kDiskListPath, std::move(body));
}

core::Task<std::string> fetchDiskUsage(std::string chatId, int chatType) {
  nlohmann::ordered_json body;
  body["chatId"] = chatId;
  body["chatType"] = chatType;
  co_return co_await postDisk(kDiskUsagePath, std::move(body));
}

core::Task<std::string> createDiskFolder(std::string chatId, int chatType, std::string folderName,
                                         std::int64_t parentFolderId) {
  nlohmann::ordered_json body;
  body["chatId"] = chatId;
  body["chatType"] = chatType;
  body["folderName"] = folderName;
  body["parentFolderId"] = parentFolderId;
  co_return co_await postDisk(kDiskCreateFolderPath, std::move(body));
}

core::Task<std::string> renameDiskItem(std::int64_t id, int objectType, std::string name) {
  nlohmann::ordered_json body;
  // Items are addressed by id together with objectType; no chat is named in this request or in the
  // removal.
  body["id"] = id;
  body["objectType"] = objectType;
  body["name"] = name;
  co_return co_await postDisk(kDiskRenamePath, std::move(body));
}

core::Task<std::string> removeDiskItem(std::int64_t id, int objectType) {
  nlohmann::ordered_json body;
  body["id"] = id;
  body["objectType"] = objectType;
  co_return co_await postDisk(kDiskRemovePath, std::move(body));
}

core::Task<std::string> checkDiskFileExists(std::string fileMd5) {
  nlohmann::ordered_json body;
  body["fileMd5"] = fileMd5;
  co_return co_await postDisk(kDiskExistPath, std::move(body));
}

// Taking the struct by value keeps its strings alive in the coroutine until the body is built.
core::Task<std::string> registerDiskUpload(DiskUpload upload) {
  nlohmann::ordered_json body;
  body["chatId"] = upload.chatId;
  body["chatType"] = upload.chatType;
  body["fileSize"] = upload.fileSize;
  body["fileName"] = upload.fileName;
  body["fileMd5"] = upload.fileMd5;
  body["fileEtag"] = upload.fileEtag;
  body["qiniuKey"] = upload.qiniuKey;
  body["folderId"] = upload.folderId;
  co_return co_await postDisk(kDiskRegisterPath, std::move(body));
}

core::Task<std::string> checkGroupOwnerVip(std::string groupId) {
  try {
    nlohmann::ordered_json body;
    body["groupId"] = groupId;
    // The co_await has to stand inside the try block, because a failure is raised when the task is
    // awaited.
    co_return co_await postDisk(kOwnerVipPath, std::move(body));
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  // Callers must read "" as "not known" and not as an answer about the owner.
  co_return std::string();
}

}  // namespace files
