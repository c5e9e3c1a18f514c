#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "tests/support/loop.h"
#include "tests/ui/images/image_env.h"
#include "ui/images/image_decode.h"
#include "ui/images/image_paint.h"
#include "ui/images/memory_cache.h"

namespace {

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A PNG signature and header chunk announcing w x h, and nothing else.
std::string pngHeaderOnly(std::uint32_t w, std::uint32_t h) {
  auto be = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  std::string chunk = "IHDR" + be(w) + be(h) + std::string("\x08\x06\x00\x00\x00", 5);
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size())));
  return std::string("\x89PNG\r\n\x1a\n", 8) + be(13) + chunk + be(crc);
}

TEST(ImageDecode, TargetSizes) {
  struct Case {
    int sw, sh, dw, dh, tw, th;
  } cases[] = {
      {400, 200, 100, 100, 200, 100},  // covers the box, keeps the shape
      {400, 200, 100, 0, 100, 50},    {400, 200, 0, 50, 100, 50},
      {400, 200, 0, 0, 400, 200},     {40, 20, 100, 100, 40, 20},  // never enlarged
      {1, 1000, 10, 10, 1, 1000},
  };
  for (const Case& c : cases) {
    int tw = 0, th = 0;
    ui::decodeTarget(c.sw, c.sh, c.dw, c.dh, tw, th);
    EXPECT_EQ(tw, c.tw) << c.sw << "x" << c.sh << " for " << c.dw << "x" << c.dh;
    EXPECT_EQ(th, c.th) << c.sw << "x" << c.sh << " for " << c.dw << "x" << c.dh;
  }
}

TEST(ImageDecode, DecodesAtTheTargetAndRefusesHugeOrBrokenFiles) {
  testsupport::TempDir dir;
  writeFile(dir.file("a.png"), uitest::pngBytes(400, 200, 0xFF8B5CF6));
  ui::DecodedImage img = ui::decodeImageFile(dir.file("a.png"), 100, 100);
  EXPECT_EQ(img.width, 200);
  EXPECT_EQ(img.height, 100);
  EXPECT_EQ(uitest::surfacePixel(img, 10, 10), 0xFF8B5CF6u);

  writeFile(dir.file("huge.png"), pngHeaderOnly(100000, 100000));
  EXPECT_THROW(ui::decodeImageFile(dir.file("huge.png"), 10, 10), ui::ImageDecodeError);
  EXPECT_THROW(ui::decodeAnimationFile(dir.file("huge.png")), ui::ImageDecodeError);
  writeFile(dir.file("page.png"), "<html>not a picture</html>");
  EXPECT_THROW(ui::decodeImageFile(dir.file("page.png"), 10, 10), ui::ImageDecodeError);
  EXPECT_THROW(ui::decodeImageFile(dir.file("none.png"), 10, 10), ui::ImageDecodeError);

  writeFile(dir.file("g.gif"), uitest::fixture("two_frames.gif"));
  EXPECT_NE(ui::decodeAnimationFile(dir.file("g.gif")), nullptr);
  EXPECT_EQ(ui::decodeAnimationFile(dir.file("a.png")), nullptr);  // a single picture
}

TEST(ImageDecode, FitRectangles) {
  struct Case {
    ui::BoxFit fit;
    double x, y, w, h;
  } cases[] = {
      {ui::BoxFit::cover, -25, 0, 150, 100},  // 300x200 into 100x100
      {ui::BoxFit::contain, 0, 16.667, 100, 66.667},
      {ui::BoxFit::fill, 0, 0, 100, 100},
      {ui::BoxFit::none, -100, -50, 300, 200},
      {ui::BoxFit::scaleDown, 0, 16.667, 100, 66.667},
      {ui::BoxFit::fitHeight, -25, 0, 150, 100},
  };
  for (const Case& c : cases) {
    const ui::FittedRect r = ui::fitRect(c.fit, 300, 200, 100, 100);
    EXPECT_NEAR(r.x, c.x, 0.01);
    EXPECT_NEAR(r.y, c.y, 0.01);
    EXPECT_NEAR(r.width, c.w, 0.01);
    EXPECT_NEAR(r.height, c.h, 0.01);
  }
}

// A w x h picture: left half `left`, right half `right` (opaque ARGB).
std::shared_ptr<cairo_surface_t> halves(int w, int h, std::uint32_t left, std::uint32_t right) {
  std::shared_ptr<cairo_surface_t> s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h),
                                     cairo_surface_destroy);
  auto* data = cairo_image_surface_get_data(s.get());
  const int stride = cairo_image_surface_get_stride(s.get());
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < w; ++x) row[x] = x < w / 2 ? left : right;
  }
  cairo_surface_mark_dirty(s.get());
  return s;
}

// Pixels of a 64 x 64 canvas after `draw`.
std::vector<std::uint32_t> canvas(const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  cairo_t* cr = cairo_create(target);
  draw(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  std::vector<std::uint32_t> out;
  auto* data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  for (int y = 0; y < 64; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    out.insert(out.end(), row, row + 64);
  }
  cairo_surface_destroy(target);
  return out;
}

int maxChannelDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int d =
          static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF);
      worst = std::max(worst, std::abs(d));
    }
  }
  return worst;
}

// The kept fitted picture paints what painting directly paints, for every way of drawing
// (whole-pixel offsets, a scaled or half-pixel context that bypasses it), and follows a new
// picture, a new box size and the fade instead of showing the kept one.
TEST(FittedPaintCache, PaintsWhatADirectPaintDoesAndNeverAStaleFit) {
  const auto red = halves(120, 90, 0xFFFF0000, 0xFF0000FF);
  const auto green = halves(120, 90, 0xFF00FF00, 0xFF000000);
  struct Case {
    const char* name;
    double dx, dy, scale;
    int box;
    std::shared_ptr<cairo_surface_t> picture;
    double opacity;
  };
  const Case cases[] = {
      {"first paint", 3, 5, 1, 36, red, 1.0},
      {"again, kept", 3, 5, 1, 36, red, 1.0},
      {"another picture", 3, 5, 1, 36, green, 1.0},
      {"another box", 10, 2, 1, 20, green, 1.0},
      {"fading in", 10, 2, 1, 20, green, 0.4},
      {"half-pixel offset", 10.5, 2, 1, 20, red, 1.0},
      {"scaled context", 1, 1, 1.5, 36, red, 1.0},
      {"back to whole pixels", 1, 1, 1, 36, green, 1.0},
  };
  ui::FittedPaintCache cache;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto at = [&](cairo_t* cr) {
      cairo_translate(cr, c.dx, c.dy);
      cairo_scale(cr, c.scale, c.scale);
    };
    const auto direct = canvas([&](cairo_t* cr) {
      at(cr);
      ui::paintFitted(cr, c.picture.get(), 120, 90, c.box, c.box, ui::BoxFit::cover,
                      ui::FilterQuality::medium, c.opacity);
    });
    const auto kept = canvas([&](cairo_t* cr) {
      at(cr);
      cache.paint(cr, c.picture, 120, 90, c.box, c.box, ui::BoxFit::cover,
                  ui::FilterQuality::medium, c.opacity, 1);
    });
    EXPECT_LE(maxChannelDifference(direct, kept), 1);
  }
}

TEST(DecodedImageCache, EvictsTheLeastRecentlyUsedBeyondItsBytes) {
  testsupport::TempDir dir;
  writeFile(dir.file("a.png"), uitest::pngBytes(10, 10, 0xFF000000));
  const ui::DecodedImage img = ui::decodeImageFile(dir.file("a.png"), 0, 0);  // 400 bytes
  ui::DecodedImageCache cache(1000);
  cache.put("a", img);
  cache.put("b", img);
  ASSERT_TRUE(cache.get("a"));  // a is now the most recent
  cache.put("c", img);
  EXPECT_TRUE(cache.get("a"));
  EXPECT_FALSE(cache.get("b"));
  EXPECT_TRUE(cache.get("c"));
  EXPECT_EQ(cache.bytes(), 800u);
  ui::DecodedImageCache small(100);
  small.put("big", img);  // larger than the whole cache: not kept
  EXPECT_EQ(small.size(), 0u);
}

TEST(DecodedImageCache, AnAddressLeavesAtEveryDecodeSizeAndOnlyIt) {
  testsupport::TempDir dir;
  writeFile(dir.file("a.png"), uitest::pngBytes(10, 10, 0xFF000000));
  const ui::DecodedImage img = ui::decodeImageFile(dir.file("a.png"), 0, 0);  // 400 bytes
  using Cache = ui::DecodedImageCache;
  Cache cache(10000);
  const std::string url = "https://cdn.test/p.png";
  cache.put(Cache::keyFor(url, 0, 0), img);
  cache.put(Cache::keyFor(url, 160, 160), img);
  // An address that only starts like it, and one that holds it further on, stay.
  cache.put(Cache::keyFor(url + "?x=1", 160, 160), img);
  cache.put(Cache::keyFor("https://proxy.test/?u=" + url, 0, 0), img);
  EXPECT_EQ(cache.removeAddress(url), 2u);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.bytes(), 800u);
  EXPECT_FALSE(cache.get(Cache::keyFor(url, 160, 160)));
  EXPECT_TRUE(cache.get(Cache::keyFor(url + "?x=1", 160, 160)));
  EXPECT_EQ(cache.removeAddress(url), 0u);
  EXPECT_TRUE(cache.remove(Cache::keyFor(url + "?x=1", 160, 160)));
  EXPECT_FALSE(cache.remove(Cache::keyFor(url + "?x=1", 160, 160)));
  EXPECT_EQ(cache.bytes(), 400u);
  // The freed room is used again: the byte count stayed right.
  cache.setMaxBytes(800);
  cache.put("b", img);
  EXPECT_EQ(cache.size(), 2u);
}

}  // namespace
