// A stand-in CDN, a fresh image cache and clean in-memory state for one image test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/config/media_config.h"
#include "core/config/settings.h"
#include "core/imagecache/image_cache.h"
#include "tests/support/loop.h"
#include "tests/support/standin_service.h"
#include "ui/images/image_decode.h"
#include "ui/theme/palette.h"

namespace uitest {

inline constexpr const char* kWebOrigin = "https://www.larkbay.test";

class ImageEnv {
 public:
  ImageEnv();
  ~ImageEnv();

  standin::StandinService& cdn() { return cdn_; }
  std::string url(const std::string& path) const { return cdn_.baseUrl() + path; }
  // Serves `body` at `path` to requests with the Referer, 403 without; optional delay.
  void serve(const std::string& path, std::string body, const std::string& type = "image/png",
             int delayMs = 0);
  std::vector<standin::RecordedRequest> requestsTo(const std::string& path) const {
    return cdn_.requestsTo(path);
  }
  const std::string& cacheDir() const { return cacheDir_; }

 private:
  standin::StandinService cdn_;
  core::Settings saved_;
  testsupport::TempDir dir_;
  std::string cacheDir_;
};

// A PNG of w x h filled with one colour.
std::string pngBytes(int w, int h, ui::Argb color);
// One pixel of a decoded picture, ARGB with the colour un-premultiplied.
ui::Argb surfacePixel(const ui::DecodedImage& image, int x, int y);
// A file of tests/ui/images/fixtures.
std::string fixture(const std::string& name);

}  // namespace uitest
