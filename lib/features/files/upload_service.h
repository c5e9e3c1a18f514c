// UploadService: uploads to the object store under a fresh token of the service.
//
//   files::PutResult r = co_await files::UploadService::uploadWithToken(path, key);
//   std::string url = core::imageUrlForKey(r.key);
//
//   auto stream = files::UploadManager::instance().progressFor(msgId);
//   auto r = co_await files::UploadService::uploadImageMessageFile(path, key, msgId);
//   // r.key, r.hash, r.fsize go into the message
//
// Every operation awaits its token first; an answer that is not JSON (also the "" of a
// failed request) or has no text at data.token fails with UploadError before anything is
// registered or put (the envelope's code is not looked at, except by uploadSticker). The
// message uploads register their uploader in UploadManager under the message id, and it
// always leaves again when the upload ends. Errors reach the caller; nothing is shown.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "core/async/task.h"
#include "features/files/object_store_client.h"

namespace files {

class UploadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the callers show when they cannot get a key or an upload fails.
inline constexpr const char* kImageUploadFailed = "图片上传失败";
inline constexpr const char* kVideoUploadFailed = "视频上传失败";
inline constexpr const char* kFileUploadFailed = "文件上传失败";
// uploadSticker's failures.
inline constexpr const char* kStickerTokenNoAnswer = "获取表情上传凭证失败（接口无响应）";
inline constexpr const char* kStickerTokenRefused = "获取表情上传凭证失败：";
inline constexpr const char* kStickerTokenUnknown = "未知错误";

// data.token of a token answer; UploadError for anything else.
std::string tokenOfAnswer(const std::string& answer);

class UploadService {
 public:
  UploadService() = delete;

  static core::Task<std::string> uploadKeyForFile(std::string path);

  static core::Task<PutResult> uploadWithToken(std::string path, std::string key);
  static core::Task<PutResult> uploadImageMessageFile(std::string path, std::string key,
                                                      std::string msgId);
  static core::Task<PutResult> uploadVideoMessageFile(std::string path, std::string key,
                                                      std::string msgId);
  static core::Task<PutResult> uploadFileMessageFile(std::string path, std::string key,
                                                     std::string msgId);
  static core::Task<PutResult> uploadStickerPackFile(std::string path, std::string key);
  static core::Task<PutResult> uploadSticker(std::string path, std::string key);
  // A group cloud disk file under the disk token; `onProgress` hears the fraction sent
  // until the put ends, also when it fails.
  static core::Task<PutResult> uploadDiskFile(std::string path, std::string key,
                                              std::function<void(double)> onProgress);
};

}  // namespace files
