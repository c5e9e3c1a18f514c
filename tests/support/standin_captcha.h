// The stand-in's image captcha and verification-code endpoints.
//
//   standin::StandinCaptcha captcha(service);     // serves v1/captcha/get and both code
//   captcha.setKind(standin::CaptchaKind::slide); // endpoints; kinds take turns by default
//   captcha.scriptCodes({{2, "今日短信已达上限"}}); // the next code answers, then code 1
//   ... the client solves captcha.last() ...
//   standin::sentCodes().at("13800138000");
//
// Pictures are drawn here (PNG) with known answers; a code request is checked against the
// captcha of its `id` with a tolerance, and refused with code 0 when it does not match.
// A request that passes and is not scripted otherwise "sends" a code: sentCodes() records
// it and standard output gets "验证码 <address>: <code>".
#pragma once

#include <deque>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/standin_service.h"

namespace standin {

enum class CaptchaKind { click, slide, drag, rotate };

struct IssuedCaptcha {
  std::string id;
  CaptchaKind kind = CaptchaKind::click;
  std::vector<std::pair<int, int>> points;  // click: centres of the characters, in order
  int x = 0;                                // slide, drag: the gap's left edge
  int y = 0;                                // drag: the gap's top edge (slide: tile_y)
  int startX = 0;                           // drag: where the tile starts
  int startY = 0;
  int angle = 0;        // rotate: clockwise turn that lines it up
  nlohmann::json data;  // the `data` object served
};

class StandinCaptcha {
 public:
  struct Options {
    int clickWidth = 300;  // the click picture's master size
    int clickHeight = 180;
    int dotCount = 3;
    int pointTolerance = 15;  // pixels, click
    int offsetTolerance = 6;  // pixels, slide and drag
    int angleTolerance = 8;   // degrees, rotate
  };

  explicit StandinCaptcha(StandinService& service);
  StandinCaptcha(StandinService& service, Options options);

  // Every new captcha is of this kind; none: click, slide, drag and rotate take turns.
  void setKind(std::optional<CaptchaKind> kind) { kind_ = kind; }
  // The next code answers, in order ({1, ""} sends a code); after them, checks decide.
  void scriptCodes(std::vector<std::pair<int, std::string>> answers);

  const IssuedCaptcha& last() const { return issued_.at(lastId_); }
  int issuedCount() const { return static_cast<int>(issued_.size()); }
  // Whether the captcha fields of a code request answer a captcha that was issued.
  bool check(const nlohmann::json& request) const;

 private:
  IssuedCaptcha issue();
  Reply answerCode(const RecordedRequest& request, const std::string& addressKey);

  Options options_;
  std::optional<CaptchaKind> kind_;
  int serial_ = 0;
  std::map<std::string, IssuedCaptcha> issued_;
  std::string lastId_;
  std::deque<std::pair<int, std::string>> script_;
};

// "data:image/png;base64,..." of PNG bytes.
std::string pngDataUrl(const std::string& png);

}  // namespace standin
