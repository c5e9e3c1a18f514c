#include "app/links/link_opener.h"

#include "app/links/link_rules.h"
#include "core/session/session.h"
#include "tests/app/links/links_test_env.h"

namespace {

using linkstest::kActivityHost;
using linkstest::kWebHost;

class LinkOpenerTest : public linkstest::LinksTest {
 protected:
  // Opens each text and waits until the launcher was asked about it.
  void openAll(const std::vector<std::string>& texts) {
    for (const auto& text : texts) {
      const std::size_t before = launcherCalls_.size();
      app::openLink(text);
      EXPECT_TRUE(testsupport::runLoopUntil([&] { return launcherCalls_.size() > before; }))
          << text;
      testsupport::drainLoop();
    }
  }
};

TEST_F(LinkOpenerTest, OnlyHttpAddressesReachTheLauncher) {
  openAll({"file:///etc/passwd", "smb://h/x", "docs/x", "http://a.example/p", "https://b.example"});
  std::vector<std::string> launched;
  for (const auto& c : launches()) launched.push_back(c.url);
  EXPECT_EQ(launched, (std::vector<std::string>{"https://file:///etc/passwd", "https://smb://h/x",
                                                "https://docs/x", "http://a.example/p",
                                                "https://b.example"}));
  for (const auto& c : launcherCalls_) {
    EXPECT_TRUE(c.url.rfind("http://", 0) == 0 || c.url.rfind("https://", 0) == 0) << c.url;
  }
}

TEST_F(LinkOpenerTest, TokenGoesOnlyToTheActivitySite) {
  core::sessionToken = "tok-123";
  const std::string host = kActivityHost;
  const std::string exact = "https://" + host + "/event?x=1";
  openAll({exact, "https://" + host + ".evil.example/", "https://" + host + "@evil.example/",
           "http://" + host + "/", "https://evil.example/?to=" + host});
  auto calls = launches();
  ASSERT_EQ(calls.size(), 5u);
  for (const auto& c : calls) {
    const engine::Value& headers = c.arguments["headers"];
    ASSERT_TRUE(headers.isMap()) << c.url;
    if (c.url == exact) {
      EXPECT_EQ(headers["token"].asString(), "tok-123");
    } else {
      EXPECT_TRUE(headers.asMap().empty()) << c.url;
    }
    EXPECT_TRUE(c.arguments["enableJavaScript"].asBool());
    EXPECT_TRUE(c.arguments["enableDomStorage"].asBool());
  }
}

TEST_F(LinkOpenerTest, ModeIsPassedThroughAndRefusalStopsSilently) {
  app::openLink("https://a.example", app::LaunchMode::externalApplication);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return launches().size() == 1; }));
  EXPECT_EQ(launches()[0].arguments["mode"].asString(), "externalApplication");

  canLaunch_ = false;
  launcherCalls_.clear();
  EXPECT_FALSE(core::blockOn(app::launchUrl("https://c.example")));
  ASSERT_EQ(launcherCalls_.size(), 1u);
  EXPECT_EQ(launcherCalls_[0].method, "canLaunch");
  EXPECT_TRUE(toastTexts().empty());
}

TEST_F(LinkOpenerTest, LauncherMissingIsNotAFailure) {
  messenger_->setHandler(engine::Side::Platform, "url_launcher", {});
  EXPECT_FALSE(core::blockOn(app::launchUrl("https://a.example")));
}

TEST_F(LinkOpenerTest, ShareHostLinksOpenTheCardInsteadOfTheBrowser) {
  app::openLink(std::string("https://") + linkstest::kShareHost + "/share?ct=2&id=44");
  testsupport::drainLoop();
  EXPECT_TRUE(launcherCalls_.empty());
  ASSERT_EQ(cards_.size(), 1u);
  EXPECT_EQ(cards_[0].type, proto::CT_GROUP);
  EXPECT_EQ(cards_[0].chatId, "44");
  EXPECT_EQ(cards_[0].parent, window_.get());
}

TEST_F(LinkOpenerTest, WebSiteAddressesStayOnTheWebHost) {
  const std::string base = std::string("https://") + kWebHost;
  EXPECT_EQ(app::webSiteUri("/support/agreement"), base + "/support/agreement");
  EXPECT_EQ(app::webSiteUri("", {{"apptoken", "a b&c=d"}}), base + "?apptoken=a%20b%26c%3Dd");
  EXPECT_EQ(app::webSiteLink("/document/1-3"), base + "/document/1-3");
  // A path can never move the address to another host.
  EXPECT_EQ(app::webSiteUri("@evil.example/x"), base + "/@evil.example/x");
  EXPECT_TRUE(app::isHttpsAddressOfHost(app::webSiteUri(".evil.example"), kWebHost));
}

}  // namespace
