#include "core/ws/websocket_url.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/config/settings.h"
#include "tests/core/async/log_capture.h"
#include "tests/support/standin_service.h"

namespace {

constexpr char kDefault[] = "wss://default.example/ws";

struct UrlCase {
  const char* name;
  int status;
  std::string body;
  std::string expected;  // "" : the default
};

class ResolveWebSocketUrlTest : public ::testing::TestWithParam<UrlCase> {
 protected:
  void SetUp() override {
    core::Settings s = core::settings();
    s.chatApiBase = service_.baseUrl();
    s.websocketUrl = kDefault;
    core::setSettings(s);
    core::ApiClient::instance().reloadBases();
  }
  standin::StandinService service_;
};

std::string answer(const std::string& url, int code = 1) {
  return standin::jsonEnvelope({{"websocketUrl", url}, {"cdnUrl", "x"}}, code);
}

TEST_P(ResolveWebSocketUrlTest, UsesTheHandedOutAddressOnlyWhenSafe) {
  const auto& c = GetParam();
  service_.on("GET", "v1/misc/configure-distribution", [c](const standin::RecordedRequest&) {
    return standin::Reply{c.status, "application/json", c.body};
  });
  testsupport::LogCapture log;
  EXPECT_EQ(core::blockOn(core::resolveWebSocketUrl()), c.expected.empty() ? kDefault : c.expected);
  EXPECT_EQ(service_.requestsTo("v1/misc/configure-distribution").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ResolveWebSocketUrlTest,
    ::testing::Values(
        UrlCase{"Wss", 200, answer("wss://push.example.com/ws"), "wss://push.example.com/ws"},
        UrlCase{"PlainToLoopback", 200, answer("ws://127.0.0.1:9/ws"), "ws://127.0.0.1:9/ws"},
        UrlCase{"PlainToRemoteHost", 200, answer("ws://push.example.com/ws"), ""},
        UrlCase{"NotWebSocket", 200, answer("https://push.example.com/ws"), ""},
        UrlCase{"Empty", 200, answer(""), ""},
        UrlCase{"Missing", 200, standin::jsonEnvelope({{"cdnUrl", "x"}}), ""},
        UrlCase{"NoData", 200, standin::jsonEnvelope(nullptr), ""},
        UrlCase{"FailureCode", 200, answer("wss://push.example.com/ws", 0), ""},
        UrlCase{"NotJson", 200, "<html>", ""},
        UrlCase{"HttpError", 500, answer("wss://push.example.com/ws"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ResolveWebSocketUrl, UnreachableServiceGivesTheDefault) {
  core::Settings s = core::settings();
  s.chatApiBase = "http://127.0.0.1:1/";
  s.websocketUrl = kDefault;
  core::setSettings(s);
  core::ApiClient::instance().reloadBases();
  EXPECT_EQ(core::blockOn(core::resolveWebSocketUrl()), kDefault);
}

TEST(IsAllowedWebSocketUrl, AcceptsEncryptedOrLoopbackOnly) {
  for (const char* url : {"wss://push.example.com/ws", "WSS://Push.Example.com:443/ws",
                          "ws://localhost:8080/ws", "ws://127.5.6.7/ws", "ws://[::1]:8/ws"}) {
    EXPECT_TRUE(core::isAllowedWebSocketUrl(url)) << url;
  }
  for (const char* url :
       {"ws://push.example.com/ws", "ws://10.0.0.1/ws", "ws://127.0.0.1.evil.example/ws",
        "ws://localhost.evil.example/ws", "wss:///ws", "http://127.0.0.1/ws", "not a url", ""}) {
    EXPECT_FALSE(core::isAllowedWebSocketUrl(url)) << url;
  }
}

TEST(LiveKitServerUrl, TheSettingPassesOnlyEncryptedOrLoopback) {
  const core::Settings saved = core::settings();
  const struct {
    const char* setting;
    const char* expected;
  } cases[] = {{"wss://livekit.example.com", "wss://livekit.example.com"},
               {"ws://127.0.0.1:7880", "ws://127.0.0.1:7880"},
               {"ws://livekit.example.com", ""},
               {"https://livekit.example.com", ""}};
  for (const auto& c : cases) {
    core::Settings s = saved;
    s.liveKitUrl = c.setting;
    core::setSettings(s);
    EXPECT_EQ(core::liveKitServerUrl(), c.expected) << c.setting;
  }
  core::setSettings(saved);
}

}  // namespace
