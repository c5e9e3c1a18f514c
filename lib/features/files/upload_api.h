// The service's upload-token endpoints. Each answers the body text, or "" after logging
// a failed request.
#pragma once

#include <string>

#include "core/async/task.h"

namespace files {

core::Task<std::string> fetchUploadToken();         // v1/misc/qiniu-token: general uploads
core::Task<std::string> fetchVideoUploadToken();    // v1/misc/qiniu-token-video
core::Task<std::string> fetchFileUploadToken();     // v1/misc/qiniu-token2: files, packs
core::Task<std::string> fetchStickerUploadToken();  // v1/misc/qiniu-token-sticker
core::Task<std::string> fetchDiskUploadToken();     // v1/misc/qiniu-token-group-disk

}  // namespace files
