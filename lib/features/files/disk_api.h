// The requests of a group's cloud disk, on the chat API's JSON client.
//
//   std::string body = co_await files::fetchDiskFileList(chatId, 2, folderId);
//
// Each returns the answer body and raises a failed request to the caller, except
// checkGroupOwnerVip, which logs the failure and returns "" (the upload token is
// fetchDiskUploadToken of upload_api.h).
#pragma once

#include <cstdint>
#include <string>

#include "core/async/task.h"

namespace files {

inline constexpr const char* kDiskListPath = "/v1/disk/file-list";
inline constexpr const char* kDiskUsagePath = "/v1/disk/file-size";
inline constexpr const char* kDiskCreateFolderPath = "/v1/disk/create-folder";
inline constexpr const char* kDiskRenamePath = "/v1/disk/rename";
inline constexpr const char* kDiskRemovePath = "/v1/disk/remove";
inline constexpr const char* kDiskExistPath = "/v1/disk/file-exist-check";
inline constexpr const char* kDiskRegisterPath = "/v1/disk/upload-file";
inline constexpr const char* kOwnerVipPath = "v1/group/check-master-is-vip";
inline constexpr const char* kDiskSortOrder = "name_asc";

core::Task<std::string> fetchDiskFileList(std::string chatId, int chatType, std::int64_t folderId);
core::Task<std::string> fetchDiskUsage(std::string chatId, int chatType);
core::Task<std::string> createDiskFolder(std::string chatId, int chatType, std::string folderName,
                                         std::int64_t parentFolderId);
core::Task<std::string> renameDiskItem(std::int64_t id, int objectType, std::string name);
core::Task<std::string> removeDiskItem(std::int64_t id, int objectType);
core::Task<std::string> checkDiskFileExists(std::string fileMd5);

struct DiskUpload {
  std::string chatId;
  int chatType = 0;
  std::int64_t fileSize = 0;
  std::string fileName;
  std::string fileMd5;  // the upload key: digest and extension
  std::string fileEtag;
  std::string qiniuKey;
  std::int64_t folderId = 0;
};
core::Task<std::string> registerDiskUpload(DiskUpload upload);

core::Task<std::string> checkGroupOwnerVip(std::string groupId);

}  // namespace files
