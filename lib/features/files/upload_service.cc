#include "features/files/upload_service.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "core/text/json_text.h"
#include "features/files/file_uploader.h"
#include "features/files/upload_api.h"
#include "features/files/upload_key.h"
#include "features/files/upload_manager.h"

namespace files {

namespace {

enum class TokenKind { general, video, file, sticker };

core::Task<std::string> fetchTokenOf(TokenKind kind) {
  switch (kind) {
    case TokenKind::general:
      co_return co_await fetchUploadToken();
    case TokenKind::video:
      co_return co_await fetchVideoUploadToken();
    case TokenKind::file:
      co_return co_await fetchFileUploadToken();
    case TokenKind::sticker:
      co_return co_await fetchStickerUploadToken();
  }
  co_return std::string();
}

// Token, uploader, registration under the message id when there is one, upload.
core::Task<PutResult> uploadOne(TokenKind kind, std::string path, std::string key,
                                std::optional<std::string> msgId) {
  const std::string answer = co_await fetchTokenOf(kind);
  auto uploader = newFileUploader();
  uploader->token = tokenOfAnswer(answer);
  if (msgId) UploadManager::instance().registerUpload(*msgId, uploader);
  co_return co_await uploader->uploadWithProgress(std::move(path), std::move(key));
}

}  // namespace

std::string tokenOfAnswer(const std::string& answer) {
  const auto doc = core::parseJson(answer);
  if (doc.is_discarded()) throw UploadError("the upload token answer is not JSON");
  if (!doc.is_object() || !doc.contains("data") || !doc["data"].is_object() ||
      !doc["data"].contains("token") || !doc["data"]["token"].is_string()) {
    throw UploadError("the upload token answer has no token");
  }
  return doc["data"]["token"].get<std::string>();
}

core::Task<std::string> UploadService::uploadKeyForFile(std::string path) {
  co_return co_await files::uploadKeyForFile(std::move(path));
}

core::Task<PutResult> UploadService::uploadWithToken(std::string path, std::string key) {
  co_return co_await uploadOne(TokenKind::general, std::move(path), std::move(key), std::nullopt);
}

core::Task<PutResult> UploadService::uploadImageMessageFile(std::string path, std::string key,
                                                            std::string msgId) {
  co_return co_await uploadOne(TokenKind::general, std::move(path), std::move(key),
                               std::move(msgId));
}

core::Task<PutResult> UploadService::uploadVideoMessageFile(std::string path, std::string key,
                                                            std::string msgId) {
  co_return co_await uploadOne(TokenKind::video, std::move(path), std::move(key), std::move(msgId));
}

core::Task<PutResult> UploadService::uploadFileMessageFile(std::string path, std::string key,
                                                           std::string msgId) {
  co_return co_await uploadOne(TokenKind::file, std::move(path), std::move(key), std::move(msgId));
}

core::Task<PutResult> UploadService::uploadStickerPackFile(std::string path, std::string key) {
  co_return co_await uploadOne(TokenKind::file, std::move(path), std::move(key), std::nullopt);
}

core::Task<PutResult> UploadService::uploadSticker(std::string path, std::string key) {
  const std::string answer = co_await fetchStickerUploadToken();
  if (answer.empty()) throw UploadError(kStickerTokenNoAnswer);
  const auto doc = core::parseJson(answer);
  const bool ok = doc.is_object() && doc.contains("code") && doc["code"].is_number_integer() &&
                  doc["code"].get<std::int64_t>() == 1 && doc.contains("data") &&
                  doc["data"].is_object() && doc["data"].contains("token") &&
                  doc["data"]["token"].is_string();
  if (!ok) {
    const bool hasMsg = doc.is_object() && doc.contains("msg") && doc["msg"].is_string();
    throw UploadError(std::string(kStickerTokenRefused) +
                      (hasMsg ? doc["msg"].get<std::string>() : kStickerTokenUnknown));
  }
  auto uploader = newFileUploader();
  uploader->token = doc["data"]["token"].get<std::string>();
  co_return co_await uploader->uploadWithProgress(std::move(path), std::move(key));
}

core::Task<PutResult> UploadService::uploadDiskFile(std::string path, std::string key,
                                                    std::function<void(double)> onProgress) {
  const std::string answer = co_await fetchDiskUploadToken();
  auto uploader = newFileUploader();
  uploader->token = tokenOfAnswer(answer);
  uploader->onProgress = std::move(onProgress);  // the uploader detaches it when the put ends
  co_return co_await uploader->uploadWithProgress(std::move(path), std::move(key));
}

}  // namespace files
