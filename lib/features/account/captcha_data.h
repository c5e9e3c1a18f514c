// The image captcha's records: one fetched captcha as the service describes it, and what
// the user did with it, turned into the fields of a code request.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace account {

enum class CaptchaType { click = 0, slide = 1, drag = 2, rotate = 3 };

// "click", "slide", "drag", "rotate".
std::string captchaWireText(CaptchaType type);
// "CaptchaType.click" and so on.
std::string captchaTypeText(CaptchaType type);
// The wire text back; an unknown text is `click`.
CaptchaType captchaTypeFromWire(const std::string& text);

struct CaptchaSize {
  double width = 0;
  double height = 0;
  bool operator==(const CaptchaSize&) const = default;
};

struct CaptchaData {
  CaptchaType type = CaptchaType::click;
  std::string id;
  std::string masterImage;  // encoded picture bytes
  std::optional<std::string> thumbImage;
  std::optional<std::string> tileImage;
  CaptchaSize masterSize;
  std::optional<CaptchaSize> thumbSize;
  std::optional<CaptchaSize> tileSize;
  int dotCount = 0;
  int tileX = 0;
  int tileY = 0;

  // From the answer's `data` object; anything absent or malformed takes its fallback.
  static CaptchaData fromJson(const nlohmann::json& data);
};

struct CaptchaPoint {
  int x = 0;
  int y = 0;
  bool operator==(const CaptchaPoint&) const = default;
};

struct CaptchaAnswer {
  CaptchaType type = CaptchaType::click;
  std::string id = {};
  std::vector<CaptchaPoint> points = {};  // click
  std::optional<int> x = {};              // slide, drag
  std::optional<int> y = {};              // drag
  std::optional<int> angle = {};          // rotate
};

// captcha_type and id, then the fields of the type; a missing number is sent as 0.
nlohmann::ordered_json captchaAnswerFields(const CaptchaAnswer& answer);

// A picture field: everything up to the first "," dropped, the rest standard Base64.
// None for anything else (not a text, empty, not Base64).
std::optional<std::string> decodeCaptchaPicture(const nlohmann::json& value);

// Nearest integer, halves away from zero.
int roundHalfAway(double value);

// The service refused to give a captcha.
class CaptchaError : public std::runtime_error {
 public:
  explicit CaptchaError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace account
