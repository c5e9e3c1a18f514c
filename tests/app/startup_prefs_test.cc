// The preference step of the start-up against the stand-in service.
#include "app/startup/startup_prefs.h"

#include "app/startup/database_steps.h"
#include "core/session/token_cipher.h"
#include "core/store/db_util.h"
#include "tests/app/app_test_env.h"
#include "tests/core/async/log_capture.h"
#include "ui/avatar/avatar.h"

namespace {

using standin::Reply;

class StartupPrefsTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    clearStoredPreferences();
  }

  // Writes the given keys to the preferences file, then runs the step like start-up does.
  void runWith(const std::function<void(core::Preferences&)>& fill) {
    auto prefs = openDefaultPreferences();
    fill(*prefs);
    core::blockOn(prefs->flush());
    core::setPreferencesStore(nullptr);
    core::blockOn(app::loadStartupPreferences());
  }

  // The two settings requests have been answered and applied.
  void waitForSettings() {
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return service_->requestsTo("v1/misc/setting").size() == 1 &&
             service_->requestsTo("v1/misc/configure-distribution").size() == 1;
    }));
    testsupport::drainLoop();
  }
};

// Both tokens are stored with different values, so the result shows which one was taken. The
// secure one is written encrypted and must come out as the original text.
TEST_F(StartupPrefsTest, SecureTokenWinsOverThePlainToken) {
  runWith([](core::Preferences& p) {
    p.setString("secureToken", core::encryptToken("secure-abc"));
    p.setString("token", "plain-xyz");
  });
  EXPECT_EQ(core::sessionToken, "secure-abc");
  // Loading a token moves the generation from 0 to 1; without a token it stays at 0, as
  // NoTokenLeavesTheSessionEmpty checks.
  EXPECT_EQ(core::sessionGeneration, 1);
  EXPECT_EQ(core::preferencesStore()->path(), core::Preferences::defaultPath());
}

TEST_F(StartupPrefsTest, ThePlainTokenIsTakenWhenThereIsNoSecureOne) {
  runWith([](core::Preferences& p) { p.setString("token", "plain-xyz"); });
  EXPECT_EQ(core::sessionToken, "plain-xyz");
  EXPECT_EQ(core::sessionGeneration, 1);
}

TEST_F(StartupPrefsTest, NoTokenLeavesTheSessionEmpty) {
  runWith([](core::Preferences&) {});
  EXPECT_EQ(core::sessionToken, "");
  EXPECT_EQ(core::sessionGeneration, 0);
  EXPECT_FALSE(ui::gifAvatarStatic());
}

// The account the token belonged to is gone as after a sign-out: its preferences (drafts,
// switches) and the lists its session cached in chat.db.
TEST_F(StartupPrefsTest, AnUnreadableSecureTokenStartsSignedOutAndLeavesNothingOfTheAccount) {
  auto& db = core::DBUtil::instance();
  // The schema is completed before the database is opened and a row is cached. The close that
  // follows leaves the start-up step to meet a closed database that has content on disk.
  core::blockOn(app::completeChatDbSchema());
  core::blockOn(db.openChatDb());
  core::blockOn(db.cacheStore("getConversationList", "previous account's list"));
  core::blockOn(db.close());
  // Taken before the run because the test asks only that the generation grows, not for a
  // particular number.
  const std::int64_t before = core::sessionGeneration;
  runWith([](core::Preferences& p) {
    // Spaces and the exclamation mark are outside the base64 alphabet, so this value cannot be
    // decoded. The draft and the switch beside it stand for the account's other preferences, which
    // must go too.
    p.setString("secureToken", "not base64 at all!");
    p.setString("draft_200001", "half a sentence");
    p.setBool("teenageMode", true);
  });
  EXPECT_EQ(core::sessionToken, "");
  EXPECT_GT(core::sessionGeneration, before);
  // No key at all may remain, the unreadable token included.
  EXPECT_TRUE(core::preferencesStore()->keys().empty());
  // Queued behind the clear, so it sees what the clear left.
  EXPECT_TRUE(core::blockOn(db.cacheQuery("getConversationList")).empty());
  core::blockOn(db.close());
}

// The value goes from true to false across two runs. False is also what a start without the key
// gives, so the true run proves the key is read and the second proves a stored false replaces an
// earlier true.
TEST_F(StartupPrefsTest, GifAvatarStaticIsRead) {
  runWith([](core::Preferences& p) { p.setBool("gifAvatarStatic", true); });
  EXPECT_TRUE(ui::gifAvatarStatic());
  runWith([](core::Preferences& p) { p.setBool("gifAvatarStatic", false); });
  EXPECT_FALSE(ui::gifAvatarStatic());
}

TEST_F(StartupPrefsTest, UploadLimitsAndMediaBasesFollowTheAnswers) {
  // Each limit has its own number, so a mix-up between fields would show. The doubled e in
  // fileeSizeLimitVip is deliberate in effect: the expected fileVip of 14 comes from that key.
  // Both answers are set before runWith, since the step sends the requests.
  service_->onJson("GET", "v1/misc/setting",
                   {{"imageSizeLimitNormal", 11},
                    {"imageSizeLimitVip", 12},
                    {"fileSizeLimitNormal", 13},
                    {"fileeSizeLimitVip", 14},
                    {"videoSizeLimitNormal", 15},
                    {"videoSizeLimitVip", 16}});
  service_->onJson("GET", "v1/misc/configure-distribution",
                   {{"fileUrl", "https://f.example/"},
                    {"imageUrl", "https://i.example/"},
                    {"videoUrl", "https://v.example/"},
                    {"audioUrl", "https://a.example/"}});
  runWith([](core::Preferences&) {});
  waitForSettings();
  const auto& limits = core::uploadSizeLimits();
  EXPECT_EQ(limits.image, 11);
  EXPECT_EQ(limits.imageVip, 12);
  EXPECT_EQ(limits.file, 13);
  EXPECT_EQ(limits.fileVip, 14);
  EXPECT_EQ(limits.video, 15);
  EXPECT_EQ(limits.videoVip, 16);
  EXPECT_EQ(limits.diskTotal, 512);  // not carried by the answer
  EXPECT_EQ(core::cdnBases().file, "https://f.example/");
  EXPECT_EQ(core::cdnBases().image, "https://i.example/");
  EXPECT_EQ(core::cdnBases().video, "https://v.example/");
  EXPECT_EQ(core::cdnBases().audio, "https://a.example/");
}

TEST_F(StartupPrefsTest, BadAnswersKeepTheDefaults) {
  // Limits are compared with a freshly constructed value, while the bases are compared with what
  // was in force before the first bad answer.
  const core::UploadSizeLimits defaults;
  const core::CdnBases bases = core::cdnBases();
  // The case with code -1 carries well-formed values, 99 and a file URL, so it shows that a
  // refused answer is ignored even when its data could be read. The last case fails by status,
  // which takes a different path to the log.
  const struct {
    const char* what;
    Reply reply;
    bool unusableBody;  // else the request itself failed
  } cases[] = {
      {"not JSON", Reply{200, "application/json", "<html>oops</html>"}, true},
      {"code not 1",
       Reply{200, "application/json",
             standin::jsonEnvelope(
                 {{"imageSizeLimitNormal", 99}, {"fileUrl", "https://x.example/"}}, -1, "fail")},
       true},
      {"server error", Reply{500, "application/json", "{}"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the second case would count the first one's requests as well, and
    // waitForSettings() would never see exactly one of each.
    service_->clearRequests();
    service_->on("GET", "v1/misc/setting",
                 [&](const standin::RecordedRequest&) { return c.reply; });
    service_->on("GET", "v1/misc/configure-distribution",
                 [&](const standin::RecordedRequest&) { return c.reply; });
    // In place before the step runs and local to the pass, so each case is judged by its own
    // output only.
    testsupport::LogCapture log;
    runWith([](core::Preferences&) {});
    waitForSettings();
    const std::string printed = log.text();
    // Every failure reaches the log.
    if (c.unusableBody) {
      // An unusable body is reported separately by each of the two requests, under its own name,
      // so both lines are looked for.
      for (const char* fetch : {"fetchAppSettings", "fetchConfigureDistribution"}) {
        EXPECT_NE(printed.find(std::string(fetch) + " 的回答无法使用"), std::string::npos)
            << printed;
      }
    } else {
      EXPECT_NE(printed.find("fetchAppSettings error: "), std::string::npos) << printed;
    }
    EXPECT_EQ(core::uploadSizeLimits(), defaults);
    EXPECT_EQ(core::cdnBases().file, bases.file);
    EXPECT_EQ(core::cdnBases().image, bases.image);
  }
}

TEST_F(StartupPrefsTest, SettingsRequestsGoOutWithTheLoadedSession) {
  // The token is only in the preferences file at first, so finding it in the request header proves
  // the session was loaded before the settings requests were sent.
  runWith([](core::Preferences& p) { p.setString("token", "plain-xyz"); });
  waitForSettings();
  EXPECT_EQ(service_->requestsTo("v1/misc/setting")[0].header("token"), "plain-xyz");
  EXPECT_EQ(service_->requestsTo("v1/misc/configure-distribution")[0].header("user-agent"),
            "linux " + core::packageVersion());
}

}  // namespace
