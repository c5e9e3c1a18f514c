#include "app/links/app_links.h"
#include "app/links/link_opener.h"
#include "tests/app/links/links_test_env.h"

namespace {

class IncomingLinksTest : public linkstest::LinksTest {
 protected:
  void SetUp() override {
    LinksTest::SetUp();
    messenger_->setHandler(
        engine::Side::Platform, app::kAppLinksChannel,
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          ++initialAsked_;
          if (call.method != "getInitialLink") return r->notImplemented();
          r->success(startLink_.empty() ? engine::Value() : engine::Value(startLink_));
        });
  }

  // What the desktop would hand to a running program, from the plugin's side.
  void handOver(const std::string& uri) {
    bool answered = false;
    engine::ValueMap args{{"uri", uri}};
    messenger_->invoke(engine::Side::Platform, app::kAppLinksChannel, {"onLink", args},
                       [&](const engine::MethodResult&) { answered = true; });
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return answered; }));
  }

  std::string startLink_;
  int initialAsked_ = 0;
};

TEST_F(IncomingLinksTest, StartLinkOpensTheAddCard) {
  startLink_ = "liqiao://share?ct=1&id=5";
  auto sub = app::watchIncomingLinks([](const std::string& uri) { app::openShareLinkUri(uri); });
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !cards_.empty(); }));
  EXPECT_EQ(cards_[0].type, proto::CT_P2P);
  EXPECT_EQ(cards_[0].chatId, "5");
  EXPECT_EQ(cards_[0].parent, window_.get());
}

TEST_F(IncomingLinksTest, StartLinkGoesToTheFirstListenerOnlyLaterLinksToAll) {
  startLink_ = "liqiao://share?ct=2&id=9";
  std::vector<std::string> first, second;
  auto a = app::watchIncomingLinks([&](const std::string& uri) { first.push_back(uri); });
  auto b = app::watchIncomingLinks([&](const std::string& uri) { second.push_back(uri); });
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !first.empty(); }));
  testsupport::drainLoop();
  EXPECT_EQ(initialAsked_, 1);
  EXPECT_TRUE(second.empty());

  handOver("liqiao://share?ct=1&id=3");
  EXPECT_EQ(first, (std::vector<std::string>{startLink_, "liqiao://share?ct=1&id=3"}));
  EXPECT_EQ(second, std::vector<std::string>{"liqiao://share?ct=1&id=3"});

  a.reset();
  handOver("liqiao://share?ct=1&id=4");
  EXPECT_EQ(first.size(), 2u);
  EXPECT_EQ(second.size(), 2u);
}

TEST_F(IncomingLinksTest, StartLinkWaitsForAListenerAfterTheFirstLeft) {
  startLink_ = "liqiao://share?ct=1&id=5";
  std::vector<std::string> heard;
  // The first listener is gone before the plugin answers: the next one gets the link.
  app::watchIncomingLinks([&](const std::string& uri) { heard.push_back("gone " + uri); }).reset();
  testsupport::drainLoop();
  auto sub = app::watchIncomingLinks([&](const std::string& uri) { heard.push_back(uri); });
  EXPECT_EQ(heard, std::vector<std::string>{startLink_});
  auto later = app::watchIncomingLinks([&](const std::string& uri) { heard.push_back(uri); });
  EXPECT_EQ(heard.size(), 1u);
}

TEST_F(IncomingLinksTest, LinksFromOutsideFollowTheTextRule) {
  startLink_ = "liqiao://share?ct=1&id=\xFF";
  std::vector<std::string> heard;
  auto sub = app::watchIncomingLinks([&](const std::string& uri) { heard.push_back(uri); });
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !heard.empty(); }));
  handOver(std::string("liqiao://share?ct=2&id=\0\xC0\xAF", 26));
  EXPECT_EQ(heard, (std::vector<std::string>{
                       "liqiao://share?ct=1&id=\xEF\xBF\xBD",
                       "liqiao://share?ct=2&id=\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}));
}

TEST_F(IncomingLinksTest, NoPluginMeansNoLinks) {
  messenger_->setHandler(engine::Side::Platform, app::kAppLinksChannel, {});
  std::vector<std::string> heard;
  auto sub = app::watchIncomingLinks([&](const std::string& uri) { heard.push_back(uri); });
  testsupport::drainLoop();
  EXPECT_TRUE(heard.empty());
}

}  // namespace
