// A test against the whole demo of `make run`: the stand-in with every demo endpoint and
// record, the API pointed at it, and the phone demo account signed in by its code.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/session/session.h"
#include "core/text/json_text.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_state.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_codes.h"

namespace testsupport {

class DemoSignedInTest : public ::testing::Test {
 protected:
  static constexpr char kDemoPhone[] = "13800000000";
  static constexpr char kDemoCode[] = "246810";

  void SetUp() override {
    standin::resetDemoAccounts();
    service_ = std::make_unique<standin::StandinService>();
    standin::installDemoData(*service_);
    useStandinApi(*service_);
    standin::sentCodes()[kDemoPhone] = kDemoCode;
    const std::string answer = core::blockOn(core::ApiClient::instance().json().postJson(
        "v1/user/verification-login", {{"mobile", kDemoPhone}, {"captcha", kDemoCode}}));
    core::sessionToken = core::parseJson(answer)["data"].value("token", "");
    ASSERT_FALSE(core::sessionToken.empty());
  }
  void TearDown() override {
    core::sessionToken.clear();
    drainLoop();
    service_.reset();
    standin::resetDemoAccounts();
  }

  std::unique_ptr<standin::StandinService> service_;
};

}  // namespace testsupport
