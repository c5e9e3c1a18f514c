#include "features/files/upload_limits.h"

#include <gtest/gtest.h>

#include "core/session/session.h"

namespace {

using files::UploadKind;
constexpr std::int64_t kMb = files::kBytesPerMegabyte;

TEST(UploadSizeCheck, BoundariesOfPlainAndMemberLimits) {
  const core::UploadSizeLimits defaults;
  struct Case {
    UploadKind kind;
    bool member;
    std::int64_t bytes;
    bool passes;
  } cases[] = {
      {UploadKind::image, false, 40 * kMb, true},
      {UploadKind::image, false, 40 * kMb + 1, false},
      {UploadKind::image, false, 41 * kMb, false},
      {UploadKind::image, true, 50 * kMb, true},
      {UploadKind::image, true, 50 * kMb + 1, false},
      {UploadKind::video, false, 40 * kMb + 1, false},
      {UploadKind::video, true, 200 * kMb, true},
      {UploadKind::video, true, 200 * kMb + 1, false},
      {UploadKind::file, false, 40 * kMb, true},
      {UploadKind::file, true, 1024 * kMb, true},
      {UploadKind::file, true, 1024 * kMb + 1, false},
      {UploadKind::file, false, 0, true},
  };
  for (const auto& c : cases) {
    const auto refusal = files::sizeRefusal(c.kind, c.bytes, c.member, defaults, std::nullopt);
    EXPECT_EQ(!refusal.has_value(), c.passes)
        << static_cast<int>(c.kind) << " member=" << c.member << " bytes=" << c.bytes;
  }
}

TEST(UploadSizeCheck, RefusalTexts) {
  core::UploadSizeLimits limits;
  limits.video = 7;
  EXPECT_EQ(files::sizeRefusal(UploadKind::image, 41 * kMb, false, limits, std::nullopt),
            "图片大小超过限制，请选择小于40M图片");
  EXPECT_EQ(files::sizeRefusal(UploadKind::video, 8 * kMb, false, limits, std::nullopt),
            "视频大小超过限制，请选择小于7M视频");
  EXPECT_EQ(files::sizeRefusal(UploadKind::file, 2000 * kMb, true, limits, std::string("a.zip")),
            "文件a.zip大小超过限制，请选择小于1024M文件");
}

TEST(UploadSizeCheck, MembershipIsExactlyOneAndLimitsAreLive) {
  core::currentUser.Clear();
  const core::UploadSizeLimits saved = core::uploadSizeLimits();
  for (std::int64_t vip : {0, 2, -1}) {
    core::currentUser.set_isvip(vip);
    EXPECT_TRUE(files::checkUploadSize(UploadKind::image, 50 * kMb).has_value()) << vip;
  }
  core::currentUser.set_isvip(1);
  EXPECT_FALSE(files::checkUploadSize(UploadKind::image, 50 * kMb).has_value());

  core::UploadSizeLimits fromServer = saved;
  fromServer.imageVip = 10;
  core::setUploadSizeLimits(fromServer);
  EXPECT_EQ(files::checkUploadSize(UploadKind::image, 50 * kMb),
            "图片大小超过限制，请选择小于10M图片");
  core::setUploadSizeLimits(saved);
  core::currentUser.Clear();
}

}  // namespace
