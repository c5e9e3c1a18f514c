#include "features/files/upload_limits.h"

#include "core/session/session.h"

namespace files {

namespace {

constexpr const char* kTooLarge = "大小超过限制，请选择小于";

const char* kindText(UploadKind kind) {
  switch (kind) {
    case UploadKind::image:
      return "图片";
    case UploadKind::video:
      return "视频";
    case UploadKind::file:
      return "文件";
  }
  return "文件";
}

}  // namespace

std::int64_t uploadLimitMb(UploadKind kind, bool member, const core::UploadSizeLimits& limits) {
  switch (kind) {
    case UploadKind::image:
      return member ? limits.imageVip : limits.image;
    case UploadKind::video:
      return member ? limits.videoVip : limits.video;
    case UploadKind::file:
      return member ? limits.fileVip : limits.file;
  }
  return limits.file;
}

std::optional<std::string> sizeRefusal(UploadKind kind, std::int64_t sizeBytes, bool member,
                                       const core::UploadSizeLimits& limits,
                                       const std::optional<std::string>& pickedName) {
  const std::int64_t limit = uploadLimitMb(kind, member, limits);
  // Wide arithmetic: a server limit near the top of int64 must not overflow.
  if (static_cast<__int128>(sizeBytes) <= static_cast<__int128>(limit) * kBytesPerMegabyte) {
    return std::nullopt;
  }
  const std::string kindName = kindText(kind);
  const std::string unit = std::to_string(limit) + "M" + kindName;
  if (pickedName) return kindName + *pickedName + kTooLarge + unit;
  return kindName + kTooLarge + unit;
}

bool isMember() { return core::currentUser.isvip() == 1; }

std::optional<std::string> checkUploadSize(UploadKind kind, std::int64_t sizeBytes,
                                           const std::optional<std::string>& pickedName) {
  return sizeRefusal(kind, sizeBytes, isMember(), core::uploadSizeLimits(), pickedName);
}

}  // namespace files
