#include "app/links/link_opener.h"
#include "core/api/api_client.h"
#include "tests/app/links/links_test_env.h"

namespace {

class ShareLinksTest : public linkstest::LinksTest {
 protected:
  void answerShare(const nlohmann::json& data, int code) {
    service_->onJson("POST", "v1/share/info", data, code);
  }

  // Waits for the service to be asked and the loading indicator to go.
  void waitForResolution() {
    ASSERT_TRUE(testsupport::runLoopUntil([&] {
      return !service_->requestsTo("v1/share/info").empty() && !toasts_->loadingShown();
    }));
    testsupport::drainLoop();
  }
};

TEST_F(ShareLinksTest, KeyAndTimeWinOverTypeAndId) {
  answerShare({{"share", {{"chat_type", 3}, {"chat_id", "900"}}}}, 1);
  app::openShareLinkUri("https://share.test.example/share?key=k1&ts=1717&ct=1&id=5");
  EXPECT_TRUE(toasts_->loadingShown());
  waitForResolution();
  auto requests = service_->requestsTo("v1/share/info");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(requests[0].body),
            (nlohmann::json{{"key", "k1"}, {"ts", "1717"}}));
  ASSERT_EQ(cards_.size(), 1u);
  EXPECT_EQ(cards_[0].type, proto::CT_BOT);
  EXPECT_EQ(cards_[0].chatId, "900");
  EXPECT_TRUE(toastTexts().empty());
}

TEST_F(ShareLinksTest, OtherCodesSayTheLinkIsWrong) {
  answerShare(nlohmann::json::object(), 0);
  app::openShareLinkUri("https://share.test.example/share?key=k1&ts=1717");
  waitForResolution();
  EXPECT_TRUE(cards_.empty());
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"分享链接有误"});
}

TEST_F(ShareLinksTest, NetworkFailureOnlyClosesTheIndicator) {
  core::Settings s = core::settings();
  s.chatApiBase = "http://127.0.0.1:1/";
  core::setSettings(s);
  core::ApiClient::instance().reloadBases();
  app::openShareLinkUri("https://share.test.example/share?key=k1&ts=1717");
  EXPECT_TRUE(toasts_->loadingShown());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toasts_->loadingShown(); }));
  testsupport::drainLoop();
  EXPECT_TRUE(cards_.empty());
  EXPECT_TRUE(toastTexts().empty());
}

TEST_F(ShareLinksTest, IncompletePairsDoNothing) {
  for (const char* uri : {"https://share.test.example/share?key=k1&id=5",
                          "https://share.test.example/share?ts=1&ct=1",
                          "https://share.test.example/share?ct=1&id=", "liqiao://share?ct=1&id=x5",
                          "https://share.test.example/share"}) {
    app::openShareLinkUri(uri);
  }
  testsupport::drainLoop();
  EXPECT_TRUE(service_->requestsTo("v1/share/info").empty());
  EXPECT_TRUE(cards_.empty());
}

}  // namespace
