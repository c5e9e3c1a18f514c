// The whole application, started as the entry starts it, against the stand-in service with
// its demo data, with known secret values: the session tokens the service hands out, a
// password, a verification code and the key the stored token is encrypted with. The run
// signs in by phone code, makes a request, takes a push, signs out, then signs in by
// password, sends two crash reports and signs out again, with the debug log kept writing.
// Nothing the process writes (standard output, standard error, where the debug log goes,
// the crash reports) and no file in the data folder, signed in or out, may hold a secret in
// any common encoding; the data folder and its files are the user's alone.
#include <gtest/gtest.h>
#include <gst/gst.h>
#include <gtkmm.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_container.h"
#include "app/app_main.h"
#include "app/crash/crash_reporter.h"
#include "app/engine_binding.h"
#include "core/api/api_client.h"
#include "core/api/quiet_post.h"
#include "core/api/session_api.h"
#include "core/channels/platform_channel.h"
#include "core/imagecache/image_cache.h"
#include "core/log/log.h"
#include "core/prefs/preferences.h"
#include "core/rtc/rtc.h"
#include "core/session/token_cipher.h"
#include "core/state/container.h"
#include "core/ws/websocket_service.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "features/account/views/login_page.h"
#include "features/bots/llm/llm_settings.h"
#include "features/calls/call_controller.h"
#include "features/calls/ice_config.h"
#include "features/calls/peer_session_manager.h"
#include "features/files/file_storage.h"
#include "features/files/views/webdav_browser_page.h"
#include "features/files/webdav_client.h"
#include "features/files/webdav_mounts.h"
#include "features/install_all.h"
#include "plugins/livekit/livekit_plugin.h"
#include "plugins/webrtc/webrtc_plugin.h"
#include "tests/app/app_test_env.h"
#include "tests/app/engine_window.h"
#include "tests/app/window_plugins.h"
#include "tests/integration/secrets/secret_scan.h"
#include "tests/support/demo_data.h"
#include "tests/support/standin_account.h"
#include "tests/support/standin_codes.h"
#include "tests/support/standin_llm_settings.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_stream.h"
#include "tests/support/standin_webdav_mounts.h"
#include "tests/ui/support/ui_test.h"

namespace {

using namespace std::chrono_literals;
using secrets::Canary;

constexpr auto kStep = 30s;  // generous: the sanitizer build under load
constexpr int kWindowWidth = 1040;
constexpr int kWindowHeight = 720;
constexpr char kPhone[] = "13700002468";
constexpr char kEmail[] = "canary@larkbay.test";
constexpr char kPassword[] = "pw!Canary#4711-Zq";
constexpr char kSmsCode[] = "sms9Canary3141";
constexpr char kTokenKey[] = "keyCanary7Q2x9Lm";  // 16 characters, as the cipher needs
constexpr char kCrashKey[] = "0123456789abcdef0123456789abcdef";
constexpr char kEnvelopePath[] = "api/3/envelope/";
constexpr char kPushLogLine[] = "wsMessage.header.cmd: push_message";
// The credentials the features hold: a WebDAV share's password (as a stored mount brings it
// back, and as typed into a new and an edited mount), an LLM bot's API key and the
// authorisation header of its MCP server.
constexpr char kDavUser[] = "canary-dav";
constexpr char kDavPassword[] = "dav!Canary#5820-Wq";
constexpr char kNewMountPassword[] = "mnt!Canary#6931-Er";
constexpr char kEditedMountPassword[] = "mnt!Canary#7042-Ty";
constexpr char kLlmKey[] = "sk-llmCanary8153Ui";
constexpr char kMcpToken[] = "mcpCanary9264OpAs";
// The call credentials: the TURN account of the settings, a room token handed to the room
// page and one the room service answers a join with.
constexpr char kTurnUser[] = "turnCanary-1357Zx";
constexpr char kTurnCredential[] = "turn!Canary#2468-Qw";
constexpr char kAddToken[] = "roomCanaryAdd.eyJ9753.sig";
constexpr char kJoinToken[] = "roomCanaryJoin.eyJ8642.sig";
constexpr char kMountGroup[] = "g-canary";
constexpr char kLlmBot[] = "b-canary";

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string lines(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += item + "\n";
  return text;
}

class SecretsTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    uitest::initGtkmm();
    clearStoredPreferences();
    standin::installDemoData(*service_);
    // Replaces the demo's account endpoints with ones that know the canary accounts.
    accounts_ = std::make_unique<standin::AccountStandin>(*service_);
    standin::AccountUser phoneUser;
    phoneUser.nickname = "手机用户";
    phoneUser.phone = kPhone;
    accounts_->addUser(phoneUser);
    standin::AccountUser emailUser;
    emailUser.nickname = "邮箱用户";
    emailUser.email = kEmail;
    emailUser.password = kPassword;
    accounts_->addUser(emailUser);
    service_->on("POST", kEnvelopePath,
                 [](const standin::RecordedRequest&) { return standin::Reply{.body = "{}"}; });

    core::Settings s = core::settings();
    s.websocketUrl = service_->websocketUrl();
    s.tokenKey = kTokenKey;
    s.crashReportDsn = std::string("http://") + kCrashKey +
                       "@127.0.0.1:" + std::to_string(service_->port()) + "/3";
    core::setSettings(s);
    core::deviceIdValue() = "dev-secrets";
    installPlatformChannels();
    features::installAll();
    app::resetAppContainer();

    // What the runner builds: a window holding the engine's view.
    auto shown = apptest::showEngineWindow(kWindowWidth, kWindowHeight);
    window_ = std::move(shown.window);
    view_ = shown.view;
    apptest::bindEngineView(*view_, messenger_);
    dataDir_ = core::dataDirectory();
    leaveWideModesOfAnOlderRun();
  }

  // Files of an earlier run made under a permissive umask: start-up must narrow them too.
  void leaveWideModesOfAnOlderRun() {
    ASSERT_EQ(::chmod(prefsPath().c_str(), 0644), 0);
    const std::string cache = dataDir_ + "/image_cache";
    ASSERT_EQ(g_mkdir_with_parents(cache.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(cache.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dataDir_.c_str(), 0755), 0);
  }

  void TearDown() override {
    capture_.stop();
    // The failures were written into the capture too.
    if (HasFailure()) {
      std::cout << "--- standard output of the run ---\n" << capture_.out();
      std::cout << "--- standard error of the run ---\n" << capture_.err();
    }
    // Taking the app down is captured as well: a task that outlives what it waits for, or
    // any other error it prints, fails the check instead of passing by unseen.
    const std::size_t outBefore = capture_.out().size();
    const std::size_t errBefore = capture_.err().size();
    capture_.start();
    app::keepAppLog(false);
    core::setAppLogSink({});
    core::WebSocketService::instance().stopManually();
    window_.reset();
    testsupport::drainLoop();
    app::resetAppContainer();
    // Disposing the holders may still call a plugin: its answer must arrive while the
    // channels are there, or the waiting task fails with a dropped completer.
    testsupport::drainLoop();
    core::deviceIdValue().clear();
    channels_.clear();
    core::setPlatformMessenger(nullptr);
    AppTest::TearDown();
    capture_.stop();
    const std::string printed =
        capture_.out().substr(outBefore) + capture_.err().substr(errBefore);
    for (const auto& line : secrets::errorLines(printed)) ADD_FAILURE() << "at teardown: " << line;
  }

  // The window-manager and tray plugins as far as start-up and the home shell ask them.
  void installPlatformChannels() {
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    channels_ = apptest::fakeWindowPlugins(messenger_, kWindowWidth, kWindowHeight);
  }

  Gtk::Widget& content() { return *view_; }

  account::LoginPage* page() { return apptest::findLoginPage(content()); }

  Gtk::Entry* field(const std::string& hint) { return uitest::findEntry(content(), hint); }

  void click(Gtk::Widget* widget) {
    ASSERT_NE(widget, nullptr);
    uitest::clickMiddle(*widget);
  }

  void fill(const std::string& hint, const std::string& text) {
    Gtk::Entry* entry = field(hint);
    ASSERT_NE(entry, nullptr) << hint;
    entry->set_text(text);
  }

  // The realtime login frames that carried `token`.
  int loginFramesWith(const std::string& token) const {
    int count = 0;
    for (const auto& text : service_->webSocketTexts()) {
      auto frame = nlohmann::json::parse(text, nullptr, false);
      if (frame.is_discarded() || frame.value("cmd", "") != "login") continue;
      if (frame["data"].value("token", "") == token) ++count;
    }
    return count;
  }

  // Submits the current sign-in form; returns the token the service handed out once the
  // home shell has replaced the page and the realtime link has logged in with it.
  std::string submitAndAwaitSession() {
    const std::size_t before = accounts_->issuedTokens().size();
    click(uitest::findByClass(content(), "login-agree-box"));
    click(uitest::findButton(content(), "登 录"));
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return accounts_->issuedTokens().size() > before; },
                                          kStep));
    if (accounts_->issuedTokens().size() <= before) return "";
    const std::string token = accounts_->issuedTokens().back();
    EXPECT_TRUE(testsupport::runLoopUntil(
        [&] { return page() == nullptr && loginFramesWith(token) > 0; }, kStep));
    EXPECT_EQ(core::sessionToken, token);
    return token;
  }

  // Starts capturing and the app as the entry does, and signs in by phone code; the session
  // token, "" when that failed.
  std::string startAndSignInByPhone() {
    capture_.start();
    app::keepAppLog(true);
    app::main();
    if (!testsupport::runLoopUntil([&] { return page() != nullptr; }, kStep)) return "";
    standin::sentCodes()[kPhone] = kSmsCode;
    fill("请输入手机号", kPhone);
    fill("请输入短信验证码", kSmsCode);
    return submitAndAwaitSession();
  }

  void pushAMessage(int sequence) {
    standin::pushes::PushedMessage m;
    m.msgId = "secrets-" + std::to_string(sequence);
    m.sender.id = "u-sender";
    m.sender.nickname = "发送者";
    m.chatId = "u-sender";
    m.recvId = core::currentUser.userid();
    m.text = "你好";
    m.sequence = sequence;
    m.sendTime = 1700000000;
    const std::size_t before = countOf(capture_.err(), kPushLogLine);
    service_->pushBinary(standin::pushes::messageFrame(m));
    EXPECT_TRUE(testsupport::runLoopUntil(
        [&] { return countOf(capture_.err(), kPushLogLine) > before; }, kStep));
  }

  static std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
  }

  void signOut() {
    auto out = core::launch(core::dashboardSignOut());
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return out.done(); }, kStep));
    out.get();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return page() != nullptr; }, kStep));
  }

  void flushPreferences() {
    if (auto prefs = core::preferencesStore()) core::blockOn(prefs->flush());
  }

  std::vector<Canary> canaries() const {
    std::vector<Canary> all = {
        {"password", kPassword}, {"verification code", kSmsCode}, {"secureToken key", kTokenKey}};
    for (const auto& token : accounts_->issuedTokens()) all.push_back({"session token", token});
    return all;
  }

  std::string prefsPath() const { return dataDir_ + "/preferences.json"; }

  // Signed in: the data folder holds no secret; the stored token is the encrypted form
  // under the configured key and vector, not the token.
  void checkSignedInFolder(const std::string& token, const char* when) {
    SCOPED_TRACE(when);
    flushPreferences();
    auto prefs = nlohmann::json::parse(readFile(prefsPath()), nullptr, false);
    ASSERT_TRUE(prefs.is_object());
    ASSERT_TRUE(prefs.contains("secureToken"));
    EXPECT_EQ(core::decryptStoredToken(prefs["secureToken"].get<std::string>(),
                                       core::settings().tokenIv, kTokenKey),
              token);
    EXPECT_FALSE(prefs.contains("token"));
    EXPECT_EQ(lines(secrets::scanFolder(dataDir_, canaries())), "");
    checkModes();
  }

  void checkSignedOutFolder(const char* when) {
    SCOPED_TRACE(when);
    flushPreferences();
    auto prefs = nlohmann::json::parse(readFile(prefsPath()), nullptr, false);
    EXPECT_EQ(prefs, nlohmann::json::object());
    EXPECT_EQ(lines(secrets::scanFolder(dataDir_, canaries())), "");
    checkModes();
  }

  void checkModes() {
    for (const char* name :
         {"preferences.json", "chat.db", "chat.db-wal", "chat.db-shm", "image_cache/index.db"}) {
      EXPECT_EQ(secrets::modeOf(dataDir_ + "/" + name), 0600) << name;
    }
    EXPECT_EQ(lines(secrets::looseModes(dataDir_)), "");
  }

  std::unique_ptr<standin::AccountStandin> accounts_;
  std::shared_ptr<engine::Messenger> messenger_;
  std::vector<std::unique_ptr<engine::MethodChannel>> channels_;
  std::unique_ptr<Gtk::Window> window_;
  Gtk::EventBox* view_ = nullptr;
  std::string dataDir_;
  testsupport::TempDir outputDir_;
  secrets::OutputCapture capture_{outputDir_.path()};
};

TEST_F(SecretsTest, NoSecretReachesAnyOutputOrFileAndTheDataFolderIsTheUsersAlone) {
  capture_.start();
  app::keepAppLog(true);
  app::main();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return page() != nullptr; }, kStep));
  // Narrowed as start-up opened them; the image cache's folder is narrowed at its first use.
  EXPECT_EQ(secrets::modeOf(dataDir_), 0700);
  EXPECT_EQ(secrets::modeOf(prefsPath()), 0600);

  // Phone sign-in with the code the service sent by SMS.
  standin::sentCodes()[kPhone] = kSmsCode;
  fill("请输入手机号", kPhone);
  fill("请输入短信验证码", kSmsCode);
  const std::string phoneToken = submitAndAwaitSession();
  ASSERT_FALSE(phoneToken.empty());
  // The image cache's index exists from its first use on.
  core::blockOn(core::imageCacheManager()->objectCount());
  // A request whose failure is printed, and a push.
  core::blockOn(core::postJsonOrEmpty("v1/probe/missing", {{"note", "probe"}}));
  pushAMessage(1);
  checkSignedInFolder(phoneToken, "signed in by phone");
  signOut();
  checkSignedOutFolder("after the first sign-out");

  // E-mail sign-in with the password.
  click(uitest::findButton(content(), "邮箱登录"));
  fill("请输入邮箱", kEmail);
  fill("请输入密码", kPassword);
  const std::string emailToken = submitAndAwaitSession();
  ASSERT_FALSE(emailToken.empty());
  pushAMessage(2);
  // Two crash reports while signed in: the developer page's check, and an error whose text
  // carries the token, as a failed request's might.
  app::sendDeveloperTestMessage();
  app::CrashReporter::instance()
      .captureException(std::make_exception_ptr(
          std::runtime_error("request with token " + core::sessionToken + " failed")))
      .detach();
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return service_->requestsTo(kEnvelopePath).size() >= 2; }, kStep));
  checkSignedInFolder(emailToken, "signed in by e-mail");
  signOut();
  checkSignedOutFolder("after the second sign-out");
  testsupport::drainLoop();
  capture_.stop();

  // What was written: the debug log (standard error), standard output (which carries no
  // diagnostics) and the crash reports.
  const std::string out = capture_.out();
  const std::string err = capture_.err();
  EXPECT_NE(err.find(kPushLogLine), std::string::npos) << "the debug log was silenced";
  EXPECT_NE(err.find("WS"), std::string::npos) << "no realtime link state lines";
  EXPECT_NE(err.find("HTTP status 404"), std::string::npos) << "the failed request logged nothing";
  EXPECT_EQ(out, "") << "a diagnostic reached standard output";
  EXPECT_EQ(lines(secrets::findCanaries("standard output", out, canaries())), "");
  EXPECT_EQ(lines(secrets::findCanaries("standard error", err, canaries())), "");
  std::string reports;
  for (const auto& r : service_->requestsTo(kEnvelopePath)) reports += r.body + "\n";
  EXPECT_NE(reports.find("DEBUG 页面测试消息"), std::string::npos);
  EXPECT_NE(reports.find("request with token [Filtered] failed"), std::string::npos);
  EXPECT_EQ(lines(secrets::findCanaries("crash reports", reports, canaries())), "");
}

// Signed in, the app's features handle every credential they know, each also on a path
// that fails and logs: the group's mounts are loaded (passwords come back through the key
// exchange), created and edited, and fail to load twice; the mount's share is browsed and
// downloaded from, with a download cut off and one refused, and with a wrong password; an LLM
// bot's settings are saved, read back and saved against a failing service. Each failure also
// goes out as a crash report. No output, report or data file holds any of these values.
TEST_F(SecretsTest, NoCredentialOfTheFeaturesReachesAnyOutputOrFile) {
  std::vector<Canary> credentials = {{"WebDAV password", kDavPassword},
                                     {"new mount password", kNewMountPassword},
                                     {"edited mount password", kEditedMountPassword},
                                     {"LLM API key", kLlmKey},
                                     {"MCP token", kMcpToken}};
  core::Settings s = core::settings();
  s.mountPublicKeyFile = standin::mountTestPublicKeyFile();
  core::setSettings(s);
  standin::MountStandin mounts(*service_);
  standin::DavTreeStandin tree(*service_, "dav-canary/", kDavUser, kDavPassword);
  tree.addFile("/dav/report.pdf", "%PDF-1.4 canary");
  auto cut = std::make_shared<standin::StreamedBody>();
  cut->size = 256 * 1024;
  cut->cutAfter = 64 * 1024;
  service_->on("GET", "cut/report.pdf", [cut](const standin::RecordedRequest&) {
    return standin::Reply{.contentType = "application/pdf", .stream = cut};
  });
  tree.addFile("/dav/cut.pdf", "");
  tree.addRedirect("/dav/cut.pdf", "/cut/report.pdf");
  const std::string davUrl = service_->baseUrl() + "dav-canary";
  mounts.addMount({.groupId = kMountGroup,
                   .mountName = "金丝雀",
                   .webdavUrl = davUrl,
                   .webdavUserName = kDavUser,
                   .webdavPassword = kDavPassword,
                   .webdavRootPath = "/dav"});
  standin::LlmSettingsStandin llm(*service_);
  testsupport::TempDir downloads;
  const files::UriLauncher previousLauncher = files::setUriLauncher([](const std::string&) {});

  const std::string token = startAndSignInByPhone();
  ASSERT_FALSE(token.empty());
  // The image cache narrows its folder once per process, and an earlier test of this process
  // may have opened it: the modes of this folder are the first test's to check.
  ASSERT_EQ(::chmod((dataDir_ + "/image_cache").c_str(), 0700), 0);
  if (auto prefs = core::preferencesStore()) {
    prefs->setString(files::kFileStoragePathKey, downloads.path());
  }
  std::vector<std::string> failures;  // what failed, each sent as a crash report below

  // The mounts: loaded, created, edited; then two loads that fail and log.
  auto holder = app::appContainer().get(files::groupMountsProvider, std::string(kMountGroup));
  core::blockOn(holder->loadGroupMounts());
  ASSERT_EQ(holder->state().size(), 1u);
  EXPECT_EQ(holder->state()[0].value("webdavPassword", ""), kDavPassword);
  (void)core::blockOn(files::createMountSetting(kMountGroup, "新挂载", davUrl, kDavUser,
                                                kNewMountPassword, "/dav"));
  const std::int64_t id = holder->state()[0].value("id", std::int64_t{0});
  (void)core::blockOn(
      files::editMountSetting(id, "金丝雀", davUrl, kDavUser, kEditedMountPassword, "/dav"));
  EXPECT_EQ(mounts.mounts(kMountGroup).size(), 2u);
  mounts.breakPadding();
  try {
    core::blockOn(holder->loadGroupMounts());
    ADD_FAILURE() << "a password with broken padding decrypted";
  } catch (const std::exception& e) {
    failures.push_back(e.what());
  }
  holder->startLoad();
  mounts.clearFailures();
  mounts.failHttp();
  holder->startLoad();
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(300));
  mounts.clearFailures();

  // The share: listed and downloaded from, a download cut off, one refused, a wrong password.
  uitest::TestWindow browser(800, 600);
  auto* davPage =
      Gtk::make_managed<files::WebdavBrowserPage>(davUrl, kDavUser, kDavPassword, "/dav");
  browser.setContent(*davPage);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !davPage->shownEntries().empty(); }, kStep));
  auto download = [&](const std::string& path, const std::string& name) {
    const std::size_t before = service_->requestsTo("dav-canary" + path).size();
    davPage->confirmWebdavDownload({.path = path, .name = name, .size = 0});
    Gtk::Widget* ok = nullptr;
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] {
          ok = uitest::findWidget(browser.window(), [](Gtk::Widget& w) {
            auto* b = dynamic_cast<Gtk::Button*>(&w);
            return b && b->get_mapped() && uitest::findLabel(*b, "确定") != nullptr;
          });
          return ok != nullptr;
        },
        kStep));
    static_cast<Gtk::Button*>(ok)->clicked();
    EXPECT_TRUE(testsupport::runLoopUntil(
        [&] {
          return service_->requestsTo("dav-canary" + path).size() > before &&
                 !davPage->progressOf(path).has_value();
        },
        kStep));
    testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(200));
  };
  download("/dav/report.pdf", "report.pdf");
  download("/dav/cut.pdf", "cut.pdf");
  download("/dav/missing.pdf", "missing.pdf");
  EXPECT_EQ(secrets::scanFolder(downloads.path(), credentials).size(), 0u);
  files::WebdavClient wrong(davUrl, kDavUser, std::string(kDavPassword) + "x");
  try {
    core::blockOn(wrong.listDirectory("/dav"));
    ADD_FAILURE() << "a wrong password listed the share";
  } catch (const std::exception& e) {
    failures.push_back(e.what());
  }

  // The LLM bot: saved with its key and MCP header, read back, saved against a failure.
  bots::LlmSaveRequest save;
  save.botId = kLlmBot;
  save.llmId = 1;
  save.key = nlohmann::json({{"API Key", kLlmKey}}).dump();
  save.mcpJson =
      nlohmann::json::array({{{"id", "m1"},
                              {"name", "mcp"},
                              {"config", std::string(R"({"headers":{"Authorization":"Bearer )") +
                                             kMcpToken + "\"}}"}}})
          .dump();
  EXPECT_FALSE(core::blockOn(bots::saveLlmSettings(save)).empty());
  const std::string stored = core::blockOn(bots::getLlmSettingRefInfo(kLlmBot));
  EXPECT_NE(stored.find(kLlmKey), std::string::npos) << "the key was not stored";
  service_->on("POST", standin::kLlmSaveEndpoint,
               [](const standin::RecordedRequest&) { return standin::Reply{.status = 500}; });
  EXPECT_EQ(core::blockOn(bots::saveLlmSettings(save)), "");

  for (const auto& text : failures) {
    app::CrashReporter::instance()
        .captureException(std::make_exception_ptr(std::runtime_error(text)))
        .detach();
  }
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return service_->requestsTo(kEnvelopePath).size() >= failures.size(); }, kStep));
  if (auto prefs = core::preferencesStore()) prefs->remove(files::kFileStoragePathKey);
  flushPreferences();
  std::vector<Canary> all = canaries();
  all.insert(all.end(), credentials.begin(), credentials.end());
  EXPECT_EQ(lines(secrets::scanFolder(dataDir_, all)), "");
  signOut();
  checkSignedOutFolder("after the sign-out");
  EXPECT_EQ(lines(secrets::scanFolder(dataDir_, all)), "");
  testsupport::drainLoop();
  capture_.stop();

  const std::string err = capture_.err();
  EXPECT_NE(err.find("加载挂载失败"), std::string::npos) << "the failed mount load logged nothing";
  EXPECT_NE(err.find("WebDAV下载失败"), std::string::npos) << "the failed downloads logged nothing";
  EXPECT_EQ(lines(secrets::findCanaries("standard output", capture_.out(), all)), "");
  EXPECT_EQ(lines(secrets::findCanaries("standard error", err, all)), "");
  std::string reports;
  for (const auto& r : service_->requestsTo(kEnvelopePath)) reports += r.body + "\n";
  EXPECT_EQ(lines(secrets::findCanaries("crash reports", reports, all)), "");
  files::setUriLauncher(previousLauncher);
}

// A call and two group rooms with known call credentials, all refused: the call's peer
// connection carries the settings' TURN account to a TURN address where nothing answers; one
// room is joined with a token handed to the page, one with the token the join answer brings,
// and the room server refuses both (as LiveKit does, with a reason from its validate
// address). The room page logs and reports each failure. No output, report or data file
// holds the TURN account or a room token.
TEST_F(SecretsTest, NoCallCredentialReachesAnyOutputOrFile) {
  const std::vector<Canary> credentials = {{"TURN user name", kTurnUser},
                                           {"TURN credential", kTurnCredential},
                                           {"room token (added)", kAddToken},
                                           {"room token (joined)", kJoinToken}};
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  core::Settings s = core::settings();
  s.mediaCaptureSource = "test";
  s.audioOutput = "none";
  s.iceLocalAddresses = "127.0.0.1";
  s.stunHost1 = s.stunHost2 = s.stunHost3 = s.turnHost = "127.0.0.1";
  s.turnUsername = kTurnUser;
  s.turnCredential = kTurnCredential;
  s.liveKitUrl = "ws://127.0.0.1:" + std::to_string(service_->port()) + "/lk";
  core::setSettings(s);
  service_->on("GET", "lk/rtc/validate", [](const standin::RecordedRequest&) {
    return standin::Reply{401, "text/plain", "invalid authorization token"};
  });
  service_->onJson("POST", "v1/live/join", {{"joinToken", kJoinToken}});
  service_->onJson("POST", "v1/live/room-info", {{"room", {{"title", "金丝雀"}}}});
  service_->onJson("POST", "v1/live/hang_up", nullptr);
  plugins::WebRtcPlugin webrtc(messenger_);
  plugins::LiveKitPlugin livekit(messenger_);

  ASSERT_FALSE(startAndSignInByPhone().empty());
  ASSERT_EQ(::chmod((dataDir_ + "/image_cache").c_str(), 0700), 0);
  core::blockOn(core::rtc::configureEngine());

  // The call: an offer gathered against the TURN server that does not answer.
  calls::PeerSessionManager& peers = calls::ensurePeerSessionManager();
  peers.mediaIceConfig = calls::mediaIceConfig(core::settings());
  auto session =
      core::blockOn(peers.createSession(nullptr, calls::kMediaAudio, "u-peer", "canary-u-peer"));
  ASSERT_NE(session, nullptr);
  peers.sessions[session->sessionId] = session;
  (void)core::blockOn(peers.createOffer(session, calls::kMediaAudio));
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(1500));
  core::blockOn(peers.closeAllSessions());

  // The rooms: each refused, its page closed again.
  calls::CallController& controller = calls::callController(app::appContainer());
  const std::size_t reportsBefore = service_->requestsTo(kEnvelopePath).size();
  controller.openRoomOverlay("g-canary-room", "room-added", std::string(kAddToken));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !controller.roomOverlay; }, kStep));
  controller.openRoomOverlay("g-canary-room", "room-joined");
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !controller.roomOverlay; }, kStep));
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] { return service_->requestsTo(kEnvelopePath).size() >= reportsBefore + 2; }, kStep));
  // Both tokens went where they belong: to the room server, in the query.
  const auto refused = service_->requestsTo("lk/rtc/validate");
  ASSERT_EQ(refused.size(), 2u) << "a room was not refused";
  EXPECT_NE(refused[0].query.find(kAddToken), std::string::npos);
  EXPECT_NE(refused[1].query.find(kJoinToken), std::string::npos);
  testsupport::drainLoop();

  std::vector<Canary> all = canaries();
  all.insert(all.end(), credentials.begin(), credentials.end());
  flushPreferences();
  EXPECT_EQ(lines(secrets::scanFolder(dataDir_, all)), "");
  signOut();
  EXPECT_EQ(lines(secrets::scanFolder(dataDir_, all)), "");
  testsupport::drainLoop();
  capture_.stop();

  const std::string err = capture_.err();
  EXPECT_NE(err.find("=== connectRoom 异常 ==="), std::string::npos) << "no refusal was logged";
  EXPECT_EQ(lines(secrets::findCanaries("standard output", capture_.out(), all)), "");
  EXPECT_EQ(lines(secrets::findCanaries("standard error", err, all)), "");
  std::string reports;
  for (const auto& r : service_->requestsTo(kEnvelopePath)) reports += r.body + "\n";
  EXPECT_NE(reports.find("LiveKit connect"), std::string::npos) << "no refusal was reported";
  EXPECT_EQ(lines(secrets::findCanaries("crash reports", reports, all)), "");
}

}  // namespace
