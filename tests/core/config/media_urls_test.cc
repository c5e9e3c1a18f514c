#include "core/config/media_urls.h"

#include <gtest/gtest.h>

#include "core/config/media_config.h"
#include "core/config/settings.h"

namespace {

class MediaUrls : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = core::settings();
    core::Settings s = saved_;
    s.imageCdnBase = "https://img.example.com/";
    s.webSiteOrigin = "https://www.example.com";
    core::setSettings(s);
    core::resetCdnBases();
  }
  void TearDown() override {
    core::setSettings(saved_);
    core::resetCdnBases();
  }

 private:
  core::Settings saved_;
};

TEST_F(MediaUrls, ImageAndThumbnailAddressesOfKeys) {
  const std::string base = "https://img.example.com/";
  struct Case {
    const char* key;
    std::string thumbnail;
  } cases[] = {
      {"ab/cd.gif", base + "ab/cd.gif?imageView2/2/format/jpg"},
      {"gif", base + "gif?imageView2/2/format/jpg"},  // no dot: the whole key is the ending
      {"ab/cd.GIF", base + "ab/cd.GIF"},
      {"x.gif.png", base + "x.gif.png"},
      {"a.gif?v=1", base + "a.gif?v=1"},
      {"", base},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::thumbnailUrlForKey(c.key), c.thumbnail) << c.key;
  }
  EXPECT_EQ(core::imageUrlForKey("ab/cd.gif"), base + "ab/cd.gif");
  EXPECT_EQ(core::imageUrlForKey(""), base);
  EXPECT_EQ(core::imageUrlForKey("a b/%"), base + "a b/%");  // nothing encoded

  // The server's distribution answer moves the base.
  core::applyDistributionConfig(
      R"({"code":1,"data":{"fileUrl":"https://f/","imageUrl":"https://i2.example.com/"}})");
  EXPECT_EQ(core::imageUrlForKey("k.png"), "https://i2.example.com/k.png");
}

TEST_F(MediaUrls, ThumbnailSuffixes) {
  using std::nullopt;
  const std::string u = "https://img.example.com/a.png";
  struct Case {
    std::optional<double> pw, ph, w, h;
    double scale;
    std::string expected;
  } cases[] = {
      {nullopt, nullopt, 100, 50, 2, u + "?imageView2%2F2%2Fw%2F200%2Fh%2F100"},
      {360, nullopt, 100, 50, 2, u + "?imageView2%2F2%2Fw%2F200%2Fh%2F100"},  // one side absent
      {360, 0, 100, 50, 2, u + "?imageView2%2F2%2Fw%2F200%2Fh%2F100"},
      {360, 240.4, 100, 50, 2, u + "?imageView2%2F2%2Fw%2F360%2Fh%2F240"},    // not scaled
      {nullopt, nullopt, 40.25, nullopt, 2, u + "?imageView2%2F2%2Fw%2F81"},  // 80.5 rounds up
      {nullopt, nullopt, nullopt, 42, 2, u + "?imageView2%2F2%2Fh%2F84"},
      {nullopt, nullopt, nullopt, nullopt, 2, u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::thumbnailSuffix(u, c.pw, c.ph, c.w, c.h, c.scale), c.expected);
  }
  EXPECT_EQ(core::thumbnailSuffix(u + "?x=1", nullopt, nullopt, 10, 10, 1),
            u + "?x=1&imageView2%2F2%2Fw%2F10%2Fh%2F10");
}

TEST_F(MediaUrls, StillFrameOfAGif) {
  const std::string thumb = "https://img.example.com/a.gif?imageView2%2F2%2Fw%2F80%2Fh%2F80";
  EXPECT_EQ(core::stillFrameUrl(thumb), thumb + "/format/png");
  EXPECT_EQ(core::stillFrameUrl("https://img.example.com/a.gif"),
            "https://img.example.com/a.gif?imageView2/2/format/png");
}

TEST_F(MediaUrls, RefererAndHosts) {
  EXPECT_EQ(core::refererHeaders(), (core::HeaderMap{{"Referer", "https://www.example.com"}}));
  EXPECT_EQ(core::defaultAvatarUrl(), "https://img.example.com/FpUbWjatCCCAaU-MYq0xCzhbD1B0");
  EXPECT_EQ(core::lastDotPart("https://h/s.tgs"), "tgs");
  EXPECT_EQ(core::lastDotPart("noext"), "noext");

  struct Case {
    const char* url;
    bool onCdn;
  } cases[] = {
      {"https://img.example.com/a.png", true},
      {"HTTPS://IMG.example.com:443/a.png", true},
      {"https://img.example.com.evil.org/a.png", false},  // a look-alike host
      {"https://img.example.com@evil.org/a.png", false},
      {"http://img.example.com/a.png", false},
      {"https://img.example.com:8443/a.png", false},
      {"img.example.com/a.png", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(core::isImageCdnAddress(c.url), c.onCdn) << c.url;
}

}  // namespace
