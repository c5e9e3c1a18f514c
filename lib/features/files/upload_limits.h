// The size check before an image, video or file is uploaded from the composer.
//
//   if (auto refusal = files::checkUploadSize(files::UploadKind::image, size)) {
//     showToast(*refusal);   // "图片大小超过限制，请选择小于40M图片"
//     return;
//   }
//
// Members (isVip exactly 1) get the member limits; a file of exactly the limit passes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/config/media_config.h"

namespace files {

enum class UploadKind { image, video, file };

inline constexpr std::int64_t kBytesPerMegabyte = 1048576;

// The limit in megabytes for the kind.
std::int64_t uploadLimitMb(UploadKind kind, bool member, const core::UploadSizeLimits& limits);

// The refusal text for a size above the limit, none when the size passes. `pickedName`
// is set for one file of a multiple pick, whose text names it.
std::optional<std::string> sizeRefusal(UploadKind kind, std::int64_t sizeBytes, bool member,
                                       const core::UploadSizeLimits& limits,
                                       const std::optional<std::string>& pickedName);

// The signed-in user is a member of the paid membership.
bool isMember();

// sizeRefusal with the process's limits and the signed-in user's membership.
std::optional<std::string> checkUploadSize(
    UploadKind kind, std::int64_t sizeBytes,
    const std::optional<std::string>& pickedName = std::nullopt);

}  // namespace files
