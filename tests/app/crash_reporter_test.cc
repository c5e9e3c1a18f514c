#include "app/crash/crash_reporter.h"

#include <glib/gstdio.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/app/app_test_env.h"

namespace {

using app::CrashReporter;
using app::parseDsn;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

TEST(DsnTest, Parsing) {
  auto d = parseDsn(std::string("https://") + kKey + "@crash.example.org/3");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->publicKey, kKey);
  EXPECT_EQ(d->host, "crash.example.org");
  EXPECT_EQ(d->projectId, "3");
  EXPECT_EQ(d->envelopeUrl(), "https://crash.example.org/api/3/envelope/");
  EXPECT_EQ(d->authHeader("larkbay/1.0"),
            std::string("Sentry sentry_version=7, sentry_client=larkbay/1.0, sentry_key=") + kKey);

  auto withPath = parseDsn("http://key:secret@127.0.0.1:9000/sentry/42/");
  ASSERT_TRUE(withPath);
  EXPECT_EQ(withPath->publicKey, "key");
  EXPECT_EQ(withPath->envelopeUrl(), "http://127.0.0.1:9000/sentry/api/42/envelope/");

  for (const char* bad :
       {"", "crash.example.org/3", "https://crash.example.org/3", "ftp://k@crash.example.org/3",
        "https://k@crash.example.org/", "https://k@crash.example.org/abc", "https://k@/3"}) {
    EXPECT_FALSE(parseDsn(bad)) << bad;
  }
}

TEST(CrashEventTest, SecretsAreFilteredEverywhere) {
  EXPECT_EQ(app::scrubSecrets("a tok b tok", {"tok", ""}), "a [Filtered] b [Filtered]");
  app::CrashEvent e;
  e.message = "token=SECRET-1";
  e.exceptionType = "std::runtime_error";
  e.exceptionValue = "bad answer for SECRET-1";
  app::ReportContext c;
  c.secrets = {"SECRET-1"};
  c.userId = "u7";
  const std::string text = app::buildEventJson(e, c, app::newEventId(), app::utcTimestamp()).dump();
  EXPECT_EQ(text.find("SECRET-1"), std::string::npos) << text;
  EXPECT_NE(text.find("\"id\":\"u7\""), std::string::npos);
  EXPECT_EQ(text.find("ip_address"), std::string::npos);  // default personal data is off
  EXPECT_EQ(app::newEventId().size(), 32u);
}

TEST(CrashEventTest, AnExceptionTextThatBreaksTheTextRuleStillMakesAnEnvelope) {
  app::CrashEvent e;
  e.exceptionType = "std::runtime_error";
  e.exceptionValue = std::string("bad name \xFF\0 end", 15);
  const auto dsn = parseDsn(std::string("https://") + kKey + "@crash.example.org/3");
  ASSERT_TRUE(dsn);
  std::string envelope;
  ASSERT_NO_THROW(envelope = app::buildEnvelope(
                      app::buildEventJson(e, {}, app::newEventId(), app::utcTimestamp()), *dsn,
                      "larkbay", "1.0", app::utcTimestamp()));
  EXPECT_TRUE(g_utf8_validate(envelope.data(), static_cast<gssize>(envelope.size()), nullptr));
  EXPECT_NE(envelope.find("bad name \xEF\xBF\xBD"), std::string::npos) << envelope;
}

TEST(CrashEventTest, DeveloperMessageTime) {
  // 2001-02-03 04:05:06.000789 in the local zone, whatever it is.
  GDateTime* t = g_date_time_new_local(2001, 2, 3, 4, 5, 6);
  const std::int64_t us = g_date_time_to_unix(t) * 1000000 + 789;
  g_date_time_unref(t);
  EXPECT_EQ(app::developerMessageTime(us), "2001-02-03 04:05:06.000789");
}

// The reporter against the stand-in service as its crash-report server.
class CrashReporterTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    service_->on("POST", "api/3/envelope/", [](const standin::RecordedRequest&) {
      return standin::Reply{200, "application/json", "{\"id\":\"x\"}"};
    });
    std::remove(CrashReporter::pendingReportPath().c_str());
  }
  void TearDown() override {
    core::blockOn(CrashReporter::instance().init({}, {}));  // disabled again
    CrashReporter::instance().setUser("");
    AppTest::TearDown();
  }

  app::CrashReportOptions options() {
    app::CrashReportOptions o = app::configureCrashReporting();
    std::string base = service_->baseUrl();  // http://127.0.0.1:PORT/
    o.dsn = "http://" + std::string(kKey) + "@" + base.substr(7) + "3";
    return o;
  }

  std::vector<standin::RecordedRequest> envelopes() const {
    return service_->requestsTo("api/3/envelope/");
  }

  // The event of an envelope: its third line.
  static nlohmann::json eventOf(const standin::RecordedRequest& r) {
    std::istringstream in(r.body);
    std::string header, item, payload;
    std::getline(in, header);
    std::getline(in, item);
    std::getline(in, payload);
    EXPECT_EQ(nlohmann::json::parse(item)["length"], payload.size());
    EXPECT_EQ(nlohmann::json::parse(header)["event_id"],
              nlohmann::json::parse(payload)["event_id"]);
    return nlohmann::json::parse(payload);
  }
};

TEST_F(CrashReporterTest, StartUpOptions) {
  app::CrashReportOptions o = app::configureCrashReporting();
  EXPECT_EQ(o.dsn, core::settings().crashReportDsn);
  EXPECT_DOUBLE_EQ(o.tracesSampleRate, 1.0);
  EXPECT_TRUE(o.sendDefaultPii);
}

TEST_F(CrashReporterTest, AMessageArrivesWithTheUserAndWithoutTheToken) {
  core::sessionToken = "session-token-123";
  bool ran = false;
  core::blockOn(CrashReporter::instance().init(options(), [&] { ran = true; }));
  EXPECT_TRUE(ran);
  CrashReporter::instance().setUser("10086");
  EXPECT_TRUE(core::blockOn(
      CrashReporter::instance().captureMessage("DEBUG 页面测试消息 session-token-123")));
  ASSERT_EQ(envelopes().size(), 1u);
  const auto all = envelopes();
  const auto& r = all[0];
  EXPECT_EQ(r.header("content-type"), "application/x-sentry-envelope");
  EXPECT_NE(r.header("x-sentry-auth").find(std::string("sentry_key=") + kKey), std::string::npos);
  EXPECT_EQ(r.body.find("session-token-123"), std::string::npos);
  EXPECT_EQ(r.header("token"), "");
  auto event = eventOf(r);
  EXPECT_EQ(event["message"]["formatted"], "DEBUG 页面测试消息 [Filtered]");
  EXPECT_EQ(event["user"]["id"], "10086");
  EXPECT_EQ(event["user"]["ip_address"], "{{auto}}");
  EXPECT_EQ(event["server_name"], g_get_host_name());
  EXPECT_EQ(event["platform"], "native");
}

TEST_F(CrashReporterTest, AnErrorEscapingTheApplicationIsReported) {
  core::blockOn(CrashReporter::instance().init(
      options(), [] { throw std::runtime_error("root view failed"); }));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return envelopes().size() == 1; }));
  auto event = eventOf(envelopes()[0]);
  EXPECT_EQ(event["level"], "error");
  EXPECT_EQ(event["exception"]["values"][0]["type"], "std::runtime_error");
  EXPECT_EQ(event["exception"]["values"][0]["value"], "root view failed");
}

TEST_F(CrashReporterTest, AReportLeftByACrashIsSentAtTheNextStart) {
  const std::string pending = "{\"event_id\":\"abc\"}\n{\"type\":\"event\",\"length\":2}\n{}\n";
  {
    std::ofstream out(CrashReporter::pendingReportPath());
    out << pending;
  }
  core::blockOn(CrashReporter::instance().init(options(), {}));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return envelopes().size() == 1; }));
  EXPECT_EQ(envelopes()[0].body, pending);
  EXPECT_FALSE(g_file_test(CrashReporter::pendingReportPath().c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(CrashReporterTest, AnUncaughtExceptionLeavesItsReportForTheNextStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        core::blockOn(CrashReporter::instance().init(options(), {}));
        CrashReporter::instance().setUser("10086");
        std::thread([] { throw std::runtime_error("worker died"); }).join();
      },
      "");
  std::ifstream in(CrashReporter::pendingReportPath());
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  standin::RecordedRequest saved;
  saved.body = text.str();
  auto event = eventOf(saved);
  EXPECT_EQ(event["level"], "fatal");
  EXPECT_EQ(event["exception"]["values"][0]["value"], "worker died");
  EXPECT_EQ(event["user"]["id"], "10086");
}

TEST_F(CrashReporterTest, NoAddressSendsNothing) {
  app::CrashReportOptions o = options();
  o.dsn = "";
  bool ran = false;
  core::blockOn(CrashReporter::instance().init(o, [&] { ran = true; }));
  EXPECT_TRUE(ran);  // the application still runs
  EXPECT_FALSE(CrashReporter::instance().enabled());
  EXPECT_FALSE(core::blockOn(CrashReporter::instance().captureMessage("x")));
  EXPECT_TRUE(envelopes().empty());
}

TEST_F(CrashReporterTest, AServerErrorIsNotASuccess) {
  service_->on("POST", "api/3/envelope/", [](const standin::RecordedRequest&) {
    return standin::Reply{429, "application/json", "{}"};
  });
  core::blockOn(CrashReporter::instance().init(options(), {}));
  EXPECT_FALSE(core::blockOn(CrashReporter::instance().captureMessage("x")));
}

}  // namespace
