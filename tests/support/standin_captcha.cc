/*
 * Draws picture puzzles whose answers it knows and judges the answers that come back with a
 * request for a verification code. The captcha endpoint runs issue(), which paints the puzzle with
 * cairo, keeps the answer in issued_ under the puzzle's id and returns the data object to serve.
 * Both code endpoints run answerCode(), which uses up a scripted answer if one is queued and
 * otherwise has check() look the puzzle up by id, so a captcha must be issued before an unscripted
 * request can pass. The random numbers of a puzzle are seeded from its serial number, while the
 * codes come from a generator of their own.
 */
#include "tests/support/standin_captcha.h"

#include <cairo.h>
#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>

#include "tests/support/cairo_png.h"
#include "tests/support/standin_codes.h"

namespace standin {

namespace {

constexpr int kSceneWidth = 300;
constexpr int kSceneHeight = 180;
constexpr int kTileSide = 50;
constexpr int kRotateSide = 200;
constexpr int kRotateThumb = 136;
constexpr int kGlyphBox = 40;
constexpr int kCodeDigits = 6;
constexpr int kRefused = 0;
// issue() sizes its shuffled index list from this array, so a character can be added here without
// any other change.
constexpr const char* kGlyphs[] = {"云", "山", "水", "月", "风", "花", "雪", "竹", "石", "星"};

// A landscape: sky, sun, hills and a few stones, different for each seed.
void paintScene(cairo_t* cr, int w, int h, std::mt19937& rng) {
  // Each draw from u moves rng on, and issue() keeps using the same generator afterwards. Adding
  // or dropping a draw here therefore changes the answers of click captchas too, because their
  // cells are shuffled after the scene is painted.
  std::uniform_real_distribution<double> u(0, 1);
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, h);
  cairo_pattern_add_color_stop_rgb(sky, 0, 0.45 + 0.2 * u(rng), 0.65, 0.95);
  cairo_pattern_add_color_stop_rgb(sky, 1, 0.95, 0.85 + 0.1 * u(rng), 0.75);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  cairo_set_source_rgb(cr, 1.0, 0.85, 0.35);
  cairo_arc(cr, w * (0.2 + 0.6 * u(rng)), h * 0.25, h * 0.12, 0, 2 * M_PI);
  cairo_fill(cr);
  for (int layer = 0; layer < 3; ++layer) {
    // The hills go from back to front, each layer painted over the one before. With h = 180 the
    // base lines lie at 99, 126 and 153, and the sine moves a ridge by up to 21.6 pixels either
    // way.
    const double base = h * (0.55 + 0.15 * layer);
    cairo_move_to(cr, 0, h);
    cairo_line_to(cr, 0, base);
    for (int x = 0; x <= w; x += 10) {
      cairo_line_to(cr, x,
                    base - h * 0.12 * std::sin(x / (30.0 + 20 * layer) + u(rng) * 0.3 + layer * 2));
    }
    cairo_line_to(cr, w, h);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.2 + 0.1 * layer, 0.5 - 0.1 * layer, 0.3 + 0.05 * layer);
    cairo_fill(cr);
  }
  for (int i = 0; i < 12; ++i) {
    cairo_set_source_rgba(cr, u(rng), u(rng), u(rng), 0.6);
    cairo_arc(cr, u(rng) * w, h * (0.5 + 0.5 * u(rng)), 3 + 6 * u(rng), 0, 2 * M_PI);
    cairo_fill(cr);
  }
}

// Centres the text on (cx, cy) by measuring the layout first and starting the path half its width
// and height up and left of the origin. The absolute font size makes px independent of the font
// resolution, and save and restore keep one glyph's shift and turn from adding to the next.
void paintGlyph(cairo_t* cr, const char* glyph, double cx, double cy, int px, double turn) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
  pango_font_description_set_absolute_size(font, px * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_text(layout, glyph, -1);
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_rotate(cr, turn);
  cairo_move_to(cr, -w / 2.0, -h / 2.0);
  pango_cairo_layout_path(cr, layout);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_set_line_width(cr, 3);
  // The path has to survive the stroke, since the fill uses it again. The fill then covers the
  // inner half of the 3 pixel line and leaves a white rim of about 1.5 pixels, which sets the
  // glyph off from the scene.
  cairo_stroke_preserve(cr);
  cairo_set_source_rgb(cr, 0.55, 0.15, 0.45);
  cairo_fill(cr);
  cairo_restore(cr);
  pango_font_description_free(font);
  g_object_unref(layout);
}

// The scene with a dark hole at (gx, gy), and the piece cut from the clean scene.
std::pair<std::string, std::string> sceneWithGap(int gx, int gy, std::mt19937& rng) {
  cairo_surface_t* scene =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSceneWidth, kSceneHeight);
  cairo_t* cr = cairo_create(scene);
  paintScene(cr, kSceneWidth, kSceneHeight, rng);
  cairo_destroy(cr);

  // The tile is cut before the hole is painted below; in the other order the piece would carry the
  // dark square. The offset (-gx, -gy) puts the scene's pixel (gx, gy) at the tile's corner.
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kTileSide, kTileSide);
  cr = cairo_create(tile);
  cairo_set_source_surface(cr, scene, -gx, -gy);
  cairo_paint(cr);
  cairo_rectangle(cr, 1, 1, kTileSide - 2, kTileSide - 2);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
  cairo_set_line_width(cr, 2);
  cairo_stroke(cr);
  cairo_destroy(cr);

  cr = cairo_create(scene);
  cairo_rectangle(cr, gx, gy, kTileSide, kTileSide);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.7);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_destroy(cr);

  auto out = std::make_pair(pngOfSurface(scene), pngOfSurface(tile));
  cairo_surface_destroy(scene);
  cairo_surface_destroy(tile);
  return out;
}

// A disc whose texture shows which way is up: rings, spokes and one arrow.
void paintDiscTexture(cairo_t* cr, int side, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  const double c = side / 2.0;
  cairo_set_source_rgb(cr, 0.95, 0.9, 0.8);
  cairo_paint(cr);
  for (int i = 0; i < 12; ++i) {
    const double a = i * M_PI / 6;
    cairo_move_to(cr, c, c);
    // Twelve wedges of 15 degrees start 30 degrees apart. Their radius is the full side, longer
    // than the distance from centre to corner (about 0.71 of the side), so they reach every edge
    // of the square.
    cairo_arc(cr, c, c, side, a, a + M_PI / 12);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.3 + 0.4 * u(rng), 0.5, 0.7 - 0.3 * u(rng));
    cairo_fill(cr);
  }
  cairo_set_source_rgb(cr, 0.85, 0.3, 0.2);
  // The wedges have the same outline every 30 degrees, so the arrow is what marks a single upward
  // direction. With side 136 its tip is at y = 10.2, and the shaft ends in the centre at 68.
  cairo_move_to(cr, c, c * 0.15);
  cairo_line_to(cr, c + c * 0.2, c * 0.5);
  cairo_line_to(cr, c - c * 0.2, c * 0.5);
  cairo_close_path(cr);
  cairo_fill(cr);
  cairo_set_line_width(cr, 6);
  cairo_move_to(cr, c, c * 0.45);
  cairo_line_to(cr, c, c);
  cairo_stroke(cr);
}

std::string randomCode(std::mt19937& rng) {
  std::uniform_int_distribution<int> digit(0, 9);
  std::string out;
  // Built as text, digit by digit, so leading zeros stay and the length is fixed.
  for (int i = 0; i < kCodeDigits; ++i) out += static_cast<char>('0' + digit(rng));
  return out;
}

nlohmann::json size(int w, int h) { return {{"width", w}, {"height", h}}; }

// Reads any JSON number through double, so a fractional position is cut toward zero: 120.7 counts
// as 120.
int number(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? static_cast<int>(it->get<double>()) : INT32_MIN;
}

}  // namespace

std::string pngDataUrl(const std::string& png) {
  gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  std::string out = std::string("data:image/png;base64,") + b64;
  g_free(b64);
  return out;
}

// Options() can't be a default argument inside the class, because the nested struct's member
// initialisers are not usable until the class is complete; hence the second constructor.
StandinCaptcha::StandinCaptcha(StandinService& service) : StandinCaptcha(service, Options()) {}

StandinCaptcha::StandinCaptcha(StandinService& service, Options options) : options_(options) {
  // The handlers hold a plain this, so the object has to stay where it is for as long as the
  // service may call them.
  service.on("POST", "v1/captcha/get", [this](const RecordedRequest&) {
    IssuedCaptcha captcha = issue();
    return Reply{200, "application/json", jsonEnvelope(captcha.data)};
  });
  service.on("POST", "v1/verification/get-email-verification-code",
             [this](const RecordedRequest& r) { return answerCode(r, "email"); });
  service.on("POST", "v1/verification/get-verification-code",
             [this](const RecordedRequest& r) { return answerCode(r, "mobile"); });
}

void StandinCaptcha::scriptCodes(std::vector<std::pair<int, std::string>> answers) {
  // Replaces whatever was still queued. The email and mobile endpoints draw from this one queue,
  // whichever is asked first.
  script_.assign(answers.begin(), answers.end());
}

IssuedCaptcha StandinCaptcha::issue() {
  const int n = serial_++;
  // The first captcha gets seed 17, the second 7936. How the distributions turn a seed into
  // numbers depends on the standard library, so read the answer from last() instead of writing
  // down coordinates.
  std::mt19937 rng(static_cast<unsigned>(n * 7919 + 17));
  std::uniform_int_distribution<int> pick(0, 1 << 20);
  IssuedCaptcha c;
  c.id = "captcha-" + std::to_string(n + 1);
  // The serial number counts on while a kind is set, so turns resume from the number reached, not
  // from click: with n = 6 the next kind is drag.
  c.kind = kind_.value_or(static_cast<CaptchaKind>(n % 4));
  nlohmann::json& d = c.data;
  d["id"] = c.id;

  switch (c.kind) {
    case CaptchaKind::click: {
      const int w = options_.clickWidth, h = options_.clickHeight;
      const double scale = w / static_cast<double>(kSceneWidth);
      cairo_surface_t* master = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      cairo_t* cr = cairo_create(master);
      paintScene(cr, w, h, rng);
      // Glyphs on a coarse grid so that none overlaps another.
      std::vector<int> cells;
      // The picture is cut into 15 cells. In the default size they are 60 by 60, and cell 7
      // (column 2, row 1) has its centre at (150, 90).
      const int cols = 5, rows = 3;
      for (int i = 0; i < cols * rows; ++i) cells.push_back(i);
      std::shuffle(cells.begin(), cells.end(), rng);
      // At least four glyphs are drawn: the default of 3 dots leaves one decoy, and 4 dots or more
      // leave none.
      const int glyphCount = std::max(options_.dotCount, 4);
      std::vector<int> order(std::size(kGlyphs));
      for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
      std::shuffle(order.begin(), order.end(), rng);  // no character twice
      std::vector<const char*> glyphs;
      for (int i = 0; i < glyphCount && i < cols * rows; ++i) {
        const int cell = cells[i];
        const int cx = static_cast<int>(((cell % cols) + 0.5) * w / cols);
        const int cy = static_cast<int>(((cell / cols) + 0.5) * h / rows);
        const char* glyph = kGlyphs[order[i % order.size()]];
        // Glyphs grow with the picture, 30 pixels at width 300 and 60 at width 600, and are tilted
        // by -30 to 29 degrees.
        paintGlyph(cr, glyph, cx, cy, static_cast<int>(30 * scale),
                   (pick(rng) % 60 - 30) * M_PI / 180);
        // The first dotCount glyphs are the ones to click; the rest are decoys.
        if (i < options_.dotCount) {
          // Points and thumb glyphs are added together, so the order shown in the thumb is the
          // order check() expects.
          c.points.emplace_back(cx, cy);
          glyphs.push_back(glyph);
        }
      }
      cairo_destroy(cr);
      // The lower bound of 1 keeps the surface drawable when dotCount is 0.
      const int tw = std::max(1, kGlyphBox * options_.dotCount), th = kGlyphBox;
      cairo_surface_t* thumb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, tw, th);
      cr = cairo_create(thumb);
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        paintGlyph(cr, glyphs[i], kGlyphBox * (i + 0.5), th / 2.0, 26, 0);
      }
      cairo_destroy(cr);
      d["type"] = "click";
      d["master_image"] = pngDataUrl(pngOfSurface(master));
      d["thumb_image"] = pngDataUrl(pngOfSurface(thumb));
      d["master_size"] = size(w, h);
      d["thumb_size"] = size(tw, th);
      d["dot_count"] = options_.dotCount;
      cairo_surface_destroy(master);
      cairo_surface_destroy(thumb);
      break;
    }
    case CaptchaKind::slide:
    case CaptchaKind::drag: {
      // The gap's left edge lies in 90 to 240, clear of a dragged tile, which starts at 8 and ends
      // at 58, and its right edge stays 10 pixels inside the picture.
      std::uniform_int_distribution<int> gapX(90, kSceneWidth - kTileSide - 10);
      std::uniform_int_distribution<int> gapY(15, kSceneHeight - kTileSide - 15);
      c.x = gapX(rng);
      c.y = gapY(rng);
      auto [master, tile] = sceneWithGap(c.x, c.y, rng);
      const bool slide = c.kind == CaptchaKind::slide;
      d["type"] = slide ? "slide" : "drag";
      // Bare Base64 for the tile: the client accepts both forms.
      d["master_image"] = pngDataUrl(master);
      gchar* b64 = g_base64_encode(reinterpret_cast<const guchar*>(tile.data()), tile.size());
      d["tile_image"] = std::string(b64);
      g_free(b64);
      d["master_size"] = size(kSceneWidth, kSceneHeight);
      d["tile_size"] = {{"w", kTileSide}, {"h", kTileSide}};
      d["tile_y"] = c.y;
      // A sliding tile is served at the gap's height and needs only x. For a drag the y is part of
      // the answer, so tile_y is overwritten with the start position.
      if (!slide) {
        c.startX = 8;
        // The tile starts in the other half of the picture: a gap at y = 40 gives 122, one at y =
        // 100 gives 8.
        c.startY = c.y < kSceneHeight / 2 ? kSceneHeight - kTileSide - 8 : 8;
        d["tile_x"] = c.startX;
        d["tile_y"] = c.startY;
      }
      break;
    }
    case CaptchaKind::rotate: {
      // With the default tolerance of 8, a thumb left unturned misses even the smallest answer of
      // 40, and a full turn of 360 misses the largest, 320.
      std::uniform_int_distribution<int> turn(40, 320);
      c.angle = turn(rng);
      cairo_surface_t* master =
          cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kRotateSide, kRotateSide);
      cairo_t* cr = cairo_create(master);
      paintScene(cr, kRotateSide, kRotateSide, rng);
      cairo_destroy(cr);
      cairo_surface_t* texture =
          cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kRotateThumb, kRotateThumb);
      cr = cairo_create(texture);
      paintDiscTexture(cr, kRotateThumb, rng);
      cairo_destroy(cr);
      // The thumb is the texture turned back by the answer: turning it by `angle` rights it.
      cairo_surface_t* thumb =
          cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kRotateThumb, kRotateThumb);
      cr = cairo_create(thumb);
      // Moving the origin to the centre first makes the disc turn about its middle instead of its
      // corner.
      cairo_translate(cr, kRotateThumb / 2.0, kRotateThumb / 2.0);
      cairo_rotate(cr, -c.angle * M_PI / 180);
      cairo_set_source_surface(cr, texture, -kRotateThumb / 2.0, -kRotateThumb / 2.0);
      cairo_paint(cr);
      cairo_destroy(cr);
      d["type"] = "rotate";
      d["master_image"] = pngDataUrl(pngOfSurface(master));
      d["thumb_image"] = pngDataUrl(pngOfSurface(thumb));
      d["master_size"] = size(kRotateSide, kRotateSide);
      d["thumb_size"] = size(kRotateThumb, kRotateThumb);
      cairo_surface_destroy(master);
      cairo_surface_destroy(texture);
      cairo_surface_destroy(thumb);
      break;
    }
  }
  // Entries stay after use, so older captchas can still be answered, and one can be answered more
  // than once. issuedCount() relies on this too.
  issued_[c.id] = c;
  lastId_ = c.id;
  return c;
}

bool StandinCaptcha::check(const nlohmann::json& r) const {
  if (!r.is_object() || !r.contains("id") || !r["id"].is_string()) return false;
  auto it = issued_.find(r["id"].get<std::string>());
  if (it == issued_.end()) return false;
  const IssuedCaptcha& c = it->second;
  const std::string type = r.value("captcha_type", "");
  switch (c.kind) {
    case CaptchaKind::click: {
      if (type != "click" || !r.contains("points") || !r["points"].is_array()) return false;
      const auto& points = r["points"];
      if (points.size() != c.points.size()) return false;
      for (std::size_t i = 0; i < points.size(); ++i) {
        // Clicks are compared one by one in thumb order, and each axis on its own: for (150, 90)
        // and tolerance 15, (165, 105) passes and (166, 90) does not.
        if (std::abs(number(points[i], "x") - c.points[i].first) > options_.pointTolerance ||
            std::abs(number(points[i], "y") - c.points[i].second) > options_.pointTolerance) {
          return false;
        }
      }
      return true;
    }
    case CaptchaKind::slide:
      return type == "slide" && std::abs(number(r, "x") - c.x) <= options_.offsetTolerance;
    case CaptchaKind::drag:
      return type == "drag" && std::abs(number(r, "x") - c.x) <= options_.offsetTolerance &&
             std::abs(number(r, "y") - c.y) <= options_.offsetTolerance;
    case CaptchaKind::rotate:
      // The angles are compared as plain numbers, not around the circle: for 320, answers from 312
      // to 328 pass, but -40 does not.
      return type == "rotate" && std::abs(number(r, "angle") - c.angle) <= options_.angleTolerance;
  }
  return false;
}

Reply StandinCaptcha::answerCode(const RecordedRequest& request, const std::string& addressKey) {
  // With exceptions off, a malformed body gives a discarded value that is no object, so the
  // address becomes empty and check() refuses it.
  const auto body = nlohmann::json::parse(request.body, nullptr, false);
  const std::string address =
      body.is_object() && body.contains(addressKey) && body[addressKey].is_string()
          ? body[addressKey].get<std::string>()
          : "";
  int code = 1;
  std::string msg = "success";
  // A scripted answer comes first and skips check() altogether, so a scripted code 1 sends a code
  // without a solved captcha.
  if (!script_.empty()) {
    std::tie(code, msg) = script_.front();
    script_.pop_front();
  } else if (!check(body)) {
    code = kRefused;
    msg = "图形验证未通过";
  }
  if (code == 1) {
    // One generator with a fixed seed serves all instances in the process, so the sequence of
    // codes repeats from run to run.
    static std::mt19937 rng(20260101);
    const std::string sent = randomCode(rng);
    sentCodes()[address] = sent;
    std::printf("验证码 %s: %s\n", address.c_str(), sent.c_str());
    // Standard output is buffered when it goes to a pipe or file; the flush lets a reader see the
    // code at once.
    std::fflush(stdout);
    msg = "success";
  }
  return Reply{200, "application/json", jsonEnvelope(nullptr, code, msg)};
}

}  // namespace standin
