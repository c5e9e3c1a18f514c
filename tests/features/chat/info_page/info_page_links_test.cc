// The introduction's links: the page's own address pattern, and a tap that reaches the
// desktop's URL launcher.
#include "core/channels/platform_channel.h"
#include "engine/method_channel.h"
#include "features/chat/chat_info_labels.h"
#include "tests/features/chat/info_page/info_page_env.h"

namespace {

using ui::TextPiece;

// Splitting keeps the text in order, and the bool of each piece says whether it is a link. Text
// without an address comes back whole as one false piece, while empty text gives no pieces at all.
TEST(InfoLinkPattern, FindsTheAddressesOfAnIntroduction) {
  struct Case {
    const char* text;
    std::vector<TextPiece> pieces;
  };
  const std::vector<Case> cases = {
      {"见 http://ab.cn/x 谢谢", {{"见 ", false}, {"http://ab.cn/x", true}, {" 谢谢", false}}},
      {"https://liqiao.cn/help?id=1&b=2", {{"https://liqiao.cn/help?id=1&b=2", true}}},
      {"ftp://files.example.org/a.zip", {{"ftp://files.example.org/a.zip", true}}},
      {"liqiao://chat.add?id=5", {{"liqiao://chat.add?id=5", true}}},
      {"官网www.liqiao.cn查看", {{"官网", false}, {"www.liqiao.cn", true}, {"查看", false}}},
      {"liqiao.com", {{"liqiao.com", true}}},
      // Five letters after the last dot are no ending.
      {"见 example.hello 吧", {{"见 example.hello 吧", false}}},
      // Directly followed by Chinese text, the address still ends there.
      {"访问https://ab.com你好", {{"访问", false}, {"https://ab.com", true}, {"你好", false}}},
      {"在群里ab.cn/p'x`讨论", {{"在群里", false}, {"ab.cn/p'x`", true}, {"讨论", false}}},
      // Case-sensitive: the ending must be lowercase.
      {"HTTP://EXAMPLE.COM", {{"HTTP://EXAMPLE.COM", false}}},
      {"没有链接", {{"没有链接", false}}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(chat::splitInfoLinks(c.text), c.pieces) << c.text;
}

// Puts a fake platform side behind the messenger, so a tapped link ends in launched_ and no real
// browser starts.
class InfoPageLinksTest : public infopage::InfoPageTest {
 protected:
  void SetUp() override {
    InfoPageTest::SetUp();
    // GTEST_SKIP in the base SetUp only returns from that function, so the skip has to be checked
    // again here. messenger_ then stays null, which TearDown allows for.
    if (IsSkipped()) return;
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    // The handler captures this fixture, so TearDown has to remove it before the fixture is gone.
    // Any method gets a success reply, but only the url of "launch" is kept.
    messenger_->setHandler(
        engine::Side::Platform, "url_launcher",
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          if (call.method == "launch") launched_.push_back(call.arguments["url"].asString());
          r->success(true);
        });
  }
  void TearDown() override {
    if (messenger_) messenger_->setHandler(engine::Side::Platform, "url_launcher", {});
    core::setPlatformMessenger(nullptr);
    InfoPageTest::TearDown();
  }
  std::shared_ptr<engine::Messenger> messenger_;
  std::vector<std::string> launched_;
};

TEST_F(InfoPageLinksTest, ATappedLinkOpensInTheBrowser) {
  openChat("g1", proto::CT_GROUP);
  putInfo("g1", proto::CT_GROUP,
          [](chat::ChatInfo& i) { i.introduction = "官网www.liqiao.cn查看更多"; });
  showPage();
  // get_text() returns the text without markup, so the whole introduction can be compared even
  // though part of it is a link.
  auto* intro = dynamic_cast<Gtk::Label*>(uitest::findWidget(panel(), [](Gtk::Widget& w) {
    auto* l = dynamic_cast<Gtk::Label*>(&w);
    return l && l->get_text() == "官网www.liqiao.cn查看更多";
  }));
  ASSERT_NE(intro, nullptr);
  gboolean handled = FALSE;
  // Emitting the signal stands in for the click. A TRUE result tells GTK the link is dealt with,
  // which keeps its own URI opening from running as well.
  g_signal_emit_by_name(intro->gobj(), "activate-link", "www.liqiao.cn", &handled);
  EXPECT_TRUE(handled);
  // The call may arrive only after the loop has run, and the ASSERT keeps launched_[0] from being
  // read while the list is empty.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !launched_.empty(); }));
  EXPECT_EQ(launched_[0], "https://www.liqiao.cn");
}

}  // namespace
