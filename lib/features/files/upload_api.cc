#include "features/files/upload_api.h"

#include "core/api/api_client.h"

namespace files {

namespace {

core::Task<std::string> fetchToken(std::string path) {
  try {
    co_return co_await core::ApiClient::instance().json().getJson(path);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  co_return std::string();
}

}  // namespace

core::Task<std::string> fetchUploadToken() {
  std::string path = "v1/misc/qiniu-token";
  co_return co_await fetchToken(std::move(path));
}

core::Task<std::string> fetchVideoUploadToken() {
  std::string path = "v1/misc/qiniu-token-video";
  co_return co_await fetchToken(std::move(path));
}

core::Task<std::string> fetchFileUploadToken() {
  std::string path = "v1/misc/qiniu-token2";
  co_return co_await fetchToken(std::move(path));
}

core::Task<std::string> fetchStickerUploadToken() {
  std::string path = "v1/misc/qiniu-token-sticker";
  co_return co_await fetchToken(std::move(path));
}

core::Task<std::string> fetchDiskUploadToken() {
  std::string path = "v1/misc/qiniu-token-group-disk";
  co_return co_await fetchToken(std::move(path));
}

}  // namespace files
