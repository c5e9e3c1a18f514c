#include <memory>

#include "tests/support/demo_data.h"
#include "tests/support/standin_captcha.h"
#include "tests/support/standin_service.h"

namespace standin {

// The captcha kinds take turns, and every answer that solves its captcha "sends" a code,
// printed on standard output.
void installCaptchaDemo(StandinService& service) {
  static std::unique_ptr<StandinCaptcha> captcha;
  captcha = std::make_unique<StandinCaptcha>(service);
}

}  // namespace standin
