/*
 * Checks how captcha data is read from the service's JSON and how an answer is written back.
 * Pictures, sizes and numbers go through `decodeCaptchaPicture` and `CaptchaData::fromJson`, where
 * a missing or mistyped value must yield a fallback and not an exception. In the other direction
 * `captchaAnswerFields` is compared as dumped text, which fixes the order of the fields as well as
 * their values. The tests are plain tables without a window or a service.
 */
#include "features/account/captcha_data.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace {

using account::CaptchaAnswer;
using account::CaptchaData;
using account::CaptchaSize;
using account::CaptchaType;
using nlohmann::json;

// Takes the length from the string, so bytes that aren't text are encoded whole. GLib allocates
// the result, which is copied and then freed here.
std::string b64(const std::string& bytes) {
  gchar* out = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string s(out);
  g_free(out);
  return s;
}

TEST(CaptchaData, PicturesAcceptDataUrlsAndBareBase64) {
  // The explicit length of 8 takes exactly the signature bytes, without relying on where the
  // literal ends.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "body";
  struct Case {
    json value;
    std::optional<std::string> expected;
  } cases[] = {
      {"data:image/png;base64," + b64(png), png},
      {b64(png), png},
      // Only up to the first comma is dropped.
      {"x,y," + b64("ab"), std::nullopt},
      {"prefix," + b64("ab"), std::string("ab")},
      {"", std::nullopt},
      {"data:image/png;base64,", std::nullopt},
      {"not base64 at all!", std::nullopt},
      {42, std::nullopt},
      {json::object(), std::nullopt},
      {nullptr, std::nullopt},
  };
  // In the "x,y," case "y," is still in front after the first cut, and a comma isn't base64, so
  // there is no picture. An empty payload gives no picture either, with or without a prefix.
  for (const auto& c : cases) {
    EXPECT_EQ(account::decodeCaptchaPicture(c.value), c.expected) << c.value.dump();
  }
}

TEST(CaptchaData, FieldsAndTheirFallbacks) {
  // Mixes the accepted forms on purpose: bare base64 and a data URL, long and short size keys, a
  // size without a height, and fractions where whole numbers are expected.
  const json full = {{"type", "drag"},
                     {"id", "c-1"},
                     {"master_image", b64("M")},
                     {"thumb_image", "data:image/png;base64," + b64("T")},
                     {"tile_image", b64("L")},
                     {"master_size", {{"width", 300}, {"height", 180.5}}},
                     {"thumb_size", {{"w", 120}, {"h", 40}}},
                     {"tile_size", {{"width", 50}}},
                     {"dot_count", 3.9},
                     {"tile_x", -2.7},
                     {"tile_y", 64}};
  const CaptchaData d = CaptchaData::fromJson(full);
  EXPECT_EQ(d.type, CaptchaType::drag);
  EXPECT_EQ(d.id, "c-1");
  EXPECT_EQ(d.masterImage, "M");
  EXPECT_EQ(d.thumbImage, "T");
  EXPECT_EQ(d.tileImage, "L");
  EXPECT_EQ(d.masterSize, (CaptchaSize{300, 180.5}));
  EXPECT_EQ(d.thumbSize, (CaptchaSize{120, 40}));
  EXPECT_EQ(d.tileSize, (CaptchaSize{50, 0}));  // height missing: 0
  EXPECT_EQ(d.dotCount, 3);                     // fractions dropped, toward zero
  // -2.7 becomes -2; rounding down would give -3.
  EXPECT_EQ(d.tileX, -2);
  EXPECT_EQ(d.tileY, 64);

  // Each field has the wrong type, is empty or is unknown, and the parse must still return a
  // usable object.
  const json junk = {{"type", "puzzle"},   {"id", 7},
                     {"master_image", 1},  {"thumb_image", ""},
                     {"master_size", "x"}, {"thumb_size", json::array()},
                     {"dot_count", "3"},   {"tile_y", true}};
  const CaptchaData e = CaptchaData::fromJson(junk);
  EXPECT_EQ(e.type, CaptchaType::click);  // an unknown kind is shown as click
  EXPECT_EQ(e.id, "");
  // The master picture falls back to an empty string, while the thumb and tile are optional and
  // become absent. The sizes follow the same split: 0 by 0 for the master, no value for the thumb.
  EXPECT_EQ(e.masterImage, "");
  EXPECT_EQ(e.thumbImage, std::nullopt);
  EXPECT_EQ(e.tileImage, std::nullopt);
  EXPECT_EQ(e.masterSize, (CaptchaSize{0, 0}));
  EXPECT_EQ(e.thumbSize, std::nullopt);
  // The text "3" is not converted to a number, and neither is `true` below.
  EXPECT_EQ(e.dotCount, 0);
  EXPECT_EQ(e.tileY, 0);

  // The size keys: `width` wins over `w`; an object without either is 0 by 0.
  const CaptchaData f = CaptchaData::fromJson(
      {{"master_size", {{"width", 10}, {"w", 99}, {"h", 5}}}, {"tile_size", json::object()}});
  EXPECT_EQ(f.masterSize, (CaptchaSize{10, 5}));
  EXPECT_EQ(f.tileSize, (CaptchaSize{0, 0}));
}

// Goes both ways: the type to its wire name and the wire name back to the type. The second text is
// the wire name behind a "CaptchaType." prefix.
TEST(CaptchaData, TypeTexts) {
  const std::pair<CaptchaType, const char*> types[] = {{CaptchaType::click, "click"},
                                                       {CaptchaType::slide, "slide"},
                                                       {CaptchaType::drag, "drag"},
                                                       {CaptchaType::rotate, "rotate"}};
  for (const auto& [type, wire] : types) {
    EXPECT_EQ(account::captchaWireText(type), wire);
    EXPECT_EQ(account::captchaTypeText(type), std::string("CaptchaType.") + wire);
    EXPECT_EQ(account::captchaTypeFromWire(wire), type);
  }
}

// Each kind writes only its own fields. The rotate case sets x and y to 9 and neither appears, and
// a drag without y sends 0 instead of leaving the key out.
TEST(CaptchaData, AnswerFieldsInOrderWithZeroForMissingNumbers) {
  struct Case {
    CaptchaAnswer answer;
    const char* expected;
  } cases[] = {
      {{CaptchaType::click, "a", {{1, 2}, {3, 4}}},
       R"({"captcha_type":"click","id":"a","points":[{"x":1,"y":2},{"x":3,"y":4}]})"},
      {{CaptchaType::click, "b", {}}, R"({"captcha_type":"click","id":"b","points":[]})"},
      {{CaptchaType::slide, "c", {}, 120}, R"({"captcha_type":"slide","id":"c","x":120})"},
      {{CaptchaType::slide, "d"}, R"({"captcha_type":"slide","id":"d","x":0})"},
      {{CaptchaType::drag, "e", {}, 5}, R"({"captcha_type":"drag","id":"e","x":5,"y":0})"},
      {{CaptchaType::rotate, "f", {}, 9, 9, 271},
       R"({"captcha_type":"rotate","id":"f","angle":271})"},
  };
  for (const auto& c : cases) EXPECT_EQ(account::captchaAnswerFields(c.answer).dump(), c.expected);
}

// 2.5 tells this apart from rounding to even, which would give 2, and -0.5 from adding a half and
// rounding down, which would give 0.
TEST(CaptchaData, RoundingIsHalfAwayFromZero) {
  const std::pair<double, int> cases[] = {{0.5, 1}, {1.49, 1}, {2.5, 3}, {-0.5, -1}, {-1.5, -2}};
  for (const auto& [in, out] : cases) EXPECT_EQ(account::roundHalfAway(in), out) << in;
}

}  // namespace
