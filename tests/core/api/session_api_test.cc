#include "core/api/session_api.h"

#include "core/channels/platform_channel.h"
#include "tests/core/api/api_test_env.h"

namespace {

using apitest::ApiTest;

class SignOutTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    plugin_ = std::make_unique<engine::MethodChannel>(messenger_, "unique_device_id",
                                                      engine::Side::Platform);
    plugin_->setMethodCallHandler(
        [](const engine::MethodCall&, std::shared_ptr<engine::Responder> r) {
          r->success("dev-7");
        });
    core::saveSessionToken("tok");
    prefs_->setInt("darkMode", 1);
  }
  void TearDown() override {
    plugin_.reset();
    core::setPlatformMessenger(nullptr);
    ApiTest::TearDown();
  }
  std::shared_ptr<engine::Messenger> messenger_;
  std::unique_ptr<engine::MethodChannel> plugin_;
};

TEST_F(SignOutTest, SignsOutWhateverTheBodySays) {
  service_->onJson("POST", "v1/user/logout", nullptr, -1, "失败");
  core::blockOn(core::dashboardSignOut());
  settle();
  auto seen = service_->requestsTo("v1/user/logout");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body, R"({"deviceId":"dev-7"})");
  EXPECT_EQ(core::sessionToken, "");
  EXPECT_TRUE(prefs_->keys().empty());
  EXPECT_EQ(logoutEvents_, 1);
}

TEST_F(SignOutTest, AfterASocketErrorSignsOut) {
  core::Settings s = core::settings();
  s.chatApiBase = "http://127.0.0.1:1/";  // nothing listens there
  core::setSettings(s);
  core::ApiClient::instance().reloadBases();
  core::blockOn(core::dashboardSignOut());
  settle();
  EXPECT_EQ(core::sessionToken, "");
  EXPECT_EQ(logoutEvents_, 1);
}

TEST_F(SignOutTest, AfterAnyOtherErrorKeepsTheSession) {
  service_->on("POST", "v1/user/logout", [](const standin::RecordedRequest&) {
    return standin::Reply{500, "text/plain", ""};
  });
  EXPECT_THROW(core::blockOn(core::dashboardSignOut()), std::runtime_error);
  settle();
  EXPECT_EQ(core::sessionToken, "tok");
  EXPECT_EQ(prefs_->getInt("darkMode"), 1);
  EXPECT_EQ(logoutEvents_, 0);
}

TEST_F(SignOutTest, StoredTokenLoadsAndABrokenOneStartsSignedOut) {
  core::sessionToken.clear();
  core::sessionGeneration = 0;
  prefs_->setString("token", "plain");
  EXPECT_TRUE(core::loadStoredToken());  // secureToken ("tok") wins over token
  EXPECT_EQ(core::sessionToken, "tok");
  EXPECT_EQ(core::sessionGeneration, 1);
  EXPECT_FALSE(prefs_->containsKey("token"));  // the unused plain copy is dropped

  // An older plain token is read once and then kept only encrypted.
  prefs_->remove("secureToken");
  prefs_->setString("token", "plain");
  EXPECT_TRUE(core::loadStoredToken());
  EXPECT_EQ(core::sessionToken, "plain");
  EXPECT_EQ(core::sessionGeneration, 2);
  EXPECT_FALSE(prefs_->containsKey("token"));
  ASSERT_TRUE(prefs_->containsKey("secureToken"));
  EXPECT_EQ(prefs_->getString("secureToken")->find("plain"), std::string::npos);
  core::sessionToken.clear();
  EXPECT_TRUE(core::loadStoredToken());
  EXPECT_EQ(core::sessionToken, "plain");
  EXPECT_EQ(core::sessionGeneration, 3);

  core::sessionToken.clear();
  prefs_->setString("secureToken", "AAAAAAAAAAAAAAAAAAAAAA==");  // decrypts to bad padding
  prefs_->remove("token");
  EXPECT_FALSE(core::loadStoredToken());
  EXPECT_EQ(core::sessionToken, "");
  EXPECT_FALSE(prefs_->containsKey("secureToken"));
  EXPECT_EQ(core::sessionGeneration, 4) << "dropped as a sign-out drops a session";

  prefs_->clear();
  EXPECT_FALSE(core::loadStoredToken());
  EXPECT_EQ(core::sessionGeneration, 4);
}

TEST_F(SignOutTest, ClearLoginStateResetsTheAddressBookAndRunsSessionEndSlots) {
  int resets = 0;
  int ends = 0;
  core::setAddressBookResetSlot([&] { ++resets; });
  core::addSessionEndSlot([&] { ++ends; });
  core::currentUser.set_userid("u1");
  core::clearLoginState();
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(core::currentUser.userid(), "");
  core::setAddressBookResetSlot(nullptr);
}

}  // namespace
