#include "features/account/captcha_data.h"

#include <glib.h>

#include <cmath>

namespace account {

namespace {

constexpr const char* kWireTexts[] = {"click", "slide", "drag", "rotate"};

std::optional<CaptchaSize> sizeOf(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto number = [&](const char* key, const char* shortKey) {
    for (const char* k : {key, shortKey}) {
      auto it = value.find(k);
      if (it != value.end()) return it->is_number() ? it->get<double>() : 0.0;
    }
    return 0.0;
  };
  return CaptchaSize{number("width", "w"), number("height", "h")};
}

int integerOf(const nlohmann::json& data, const char* key) {
  auto it = data.find(key);
  if (it == data.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::trunc(v));
}

bool isBase64Text(const std::string& text) {
  std::size_t padding = 0;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    if (padding > 0) return false;
    if (!(g_ascii_isalnum(c) || c == '+' || c == '/')) return false;
  }
  if (padding > 2) return false;
  // Padding is optional, but a lone trailing character cannot be a whole byte.
  return padding > 0 ? text.size() % 4 == 0 : text.size() % 4 != 1;
}

}  // namespace

std::string captchaWireText(CaptchaType type) { return kWireTexts[static_cast<int>(type)]; }

std::string captchaTypeText(CaptchaType type) { return "CaptchaType." + captchaWireText(type); }

CaptchaType captchaTypeFromWire(const std::string& text) {
  for (int i = 0; i < 4; ++i) {
    if (text == kWireTexts[i]) return static_cast<CaptchaType>(i);
  }
  return CaptchaType::click;
}

std::optional<std::string> decodeCaptchaPicture(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string text = value.get<std::string>();
  if (text.empty()) return std::nullopt;
  const auto comma = text.find(',');
  if (comma != std::string::npos) text.erase(0, comma + 1);
  // g_base64_decode never fails: check the alphabet first so that junk is not a picture.
  if (text.empty() || !isBase64Text(text)) return std::nullopt;
  gsize size = 0;
  guchar* raw = g_base64_decode(text.c_str(), &size);
  std::string bytes(reinterpret_cast<const char*>(raw), size);
  g_free(raw);
  return bytes;
}

CaptchaData CaptchaData::fromJson(const nlohmann::json& data) {
  CaptchaData out;
  if (!data.is_object()) return out;
  auto field = [&](const char* key) -> const nlohmann::json& {
    static const nlohmann::json kNull;
    auto it = data.find(key);
    return it == data.end() ? kNull : *it;
  };
  if (field("type").is_string()) out.type = captchaTypeFromWire(field("type").get<std::string>());
  if (field("id").is_string()) out.id = field("id").get<std::string>();
  out.masterImage = decodeCaptchaPicture(field("master_image")).value_or("");
  out.thumbImage = decodeCaptchaPicture(field("thumb_image"));
  out.tileImage = decodeCaptchaPicture(field("tile_image"));
  out.masterSize = sizeOf(field("master_size")).value_or(CaptchaSize{});
  out.thumbSize = sizeOf(field("thumb_size"));
  out.tileSize = sizeOf(field("tile_size"));
  out.dotCount = integerOf(data, "dot_count");
  out.tileX = integerOf(data, "tile_x");
  out.tileY = integerOf(data, "tile_y");
  return out;
}

nlohmann::ordered_json captchaAnswerFields(const CaptchaAnswer& answer) {
  nlohmann::ordered_json out;
  out["captcha_type"] = captchaWireText(answer.type);
  out["id"] = answer.id;
  switch (answer.type) {
    case CaptchaType::click: {
      auto points = nlohmann::ordered_json::array();
      for (const auto& p : answer.points) points.push_back({{"x", p.x}, {"y", p.y}});
      out["points"] = points;
      break;
    }
    case CaptchaType::slide:
      out["x"] = answer.x.value_or(0);
      break;
    case CaptchaType::drag:
      out["x"] = answer.x.value_or(0);
      out["y"] = answer.y.value_or(0);
      break;
    case CaptchaType::rotate:
      out["angle"] = answer.angle.value_or(0);
      break;
  }
  return out;
}

int roundHalfAway(double value) { return static_cast<int>(std::round(value)); }

}  // namespace account
