#include "core/config/media_config.h"

#include <gtest/gtest.h>

#include "core/config/settings.h"

namespace {

TEST(MediaConfig, UploadLimitsAreReplacedWholeOrNotAtAll) {
  core::setUploadSizeLimits(core::UploadSizeLimits{});
  const core::UploadSizeLimits defaults;
  struct Case {
    const char* body;
    bool replaces;
  } cases[] = {
      {"not json", false},
      {R"({"code":0,"data":{}})", false},
      {R"({"code":1,"data":{"imageSizeLimitNormal":1,"imageSizeLimitVip":2,"fileSizeLimitNormal":3,
           "fileSizeLimitVip":4,"videoSizeLimitNormal":5,"videoSizeLimitVip":6}})",
       false},  // the member file key spelt with one "e"
      {R"({"code":1,"data":{"imageSizeLimitNormal":1,"imageSizeLimitVip":2,"fileSizeLimitNormal":3,
           "fileeSizeLimitVip":4,"videoSizeLimitNormal":"5","videoSizeLimitVip":6}})",
       false},  // a text where a number belongs
      {R"({"code":1,"data":{"imageSizeLimitNormal":1,"imageSizeLimitVip":2,"fileSizeLimitNormal":3,
           "fileeSizeLimitVip":4,"videoSizeLimitNormal":5,"videoSizeLimitVip":6}})",
       true},
  };
  for (const Case& c : cases) {
    core::setUploadSizeLimits(defaults);
    core::applyUploadSettings(c.body);
    if (c.replaces) {
      const auto& l = core::uploadSizeLimits();
      EXPECT_EQ(l.image, 1);
      EXPECT_EQ(l.imageVip, 2);
      EXPECT_EQ(l.file, 3);
      EXPECT_EQ(l.fileVip, 4);
      EXPECT_EQ(l.video, 5);
      EXPECT_EQ(l.videoVip, 6);
      EXPECT_EQ(l.diskTotal, 512);
    } else {
      EXPECT_EQ(core::uploadSizeLimits(), defaults) << c.body;
    }
  }
}

TEST(MediaConfig, CdnBasesAreReplacedOneByOne) {
  core::resetCdnBases();
  const core::CdnBases defaults = core::cdnBases();
  EXPECT_EQ(defaults.image, core::settings().imageCdnBase);

  core::applyDistributionConfig(R"({"code":2,"data":{"fileUrl":"f/"}})");
  EXPECT_EQ(core::cdnBases().file, defaults.file);
  core::applyDistributionConfig("<html>");
  EXPECT_EQ(core::cdnBases().file, defaults.file);

  // A missing videoUrl keeps the video and audio bases.
  core::applyDistributionConfig(
      R"({"code":1,"data":{"fileUrl":"https://f/","imageUrl":"https://i/","audioUrl":"https://a/"}})");
  EXPECT_EQ(core::cdnBases().file, "https://f/");
  EXPECT_EQ(core::cdnBases().image, "https://i/");
  EXPECT_EQ(core::cdnBases().video, defaults.video);
  EXPECT_EQ(core::cdnBases().audio, defaults.audio);

  core::applyDistributionConfig(
      R"({"code":1,"data":{"fileUrl":"1","imageUrl":"2","videoUrl":"3","audioUrl":"4"}})");
  EXPECT_EQ(core::cdnBases().audio, "4");
  core::resetCdnBases();
}

}  // namespace
