// Pictures of the sign-in page in its four forms, for looking at. Set
// LARKBAY_SCREENSHOT_DIR to also copy them there.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/features/account/login/login_env.h"

namespace {

class LoginScreenshotTest : public logintest::LoginTest {};

TEST_F(LoginScreenshotTest, FourForms) {
  auto* login = page();
  ASSERT_NE(login, nullptr);
  login->model().fields().email = "demo@larkbay.test";
  for (const char* mode : {account::kPhoneLogin, account::kEmailLogin, account::kForgetPassword,
                           account::kEmailRegister}) {
    login->switchLoginMode(mode);
    uitest::settle();
    const std::string path =
        uitest::writeSnapshot(*root_, std::string("account/login_") + mode, 0xFFFFFFFF);
    std::ifstream written(path, std::ios::binary);
    ASSERT_TRUE(written.good()) << path;
    if (const char* dir = g_getenv("LARKBAY_SCREENSHOT_DIR")) {
      g_mkdir_with_parents(dir, 0755);
      std::ofstream copy(std::string(dir) + "/login_" + mode + ".png", std::ios::binary);
      copy << written.rdbuf();
    }
  }
}

}  // namespace
