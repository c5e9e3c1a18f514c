#include <gtest/gtest.h>

#include "app/root/navigator.h"
#include "features/account/views/ban_appeal_page.h"
#include "tests/features/account/login/login_env.h"
#include "ui/dialogs/dialog_host.h"

namespace {

using namespace std::chrono_literals;

class BanAppealTest : public logintest::LoginTest {
 protected:
  // A banned account tries the e-mail sign-in; returns the ban page pushed over the form.
  account::BanAppealPage* signInBanned(std::optional<std::string> reason) {
    standin::AccountUser user;
    user.userId = "banned-7";
    user.email = "ban@b.c";
    user.password = "pw";
    user.banned = true;
    user.banMsg = "账号已被封禁至2030年";
    // No value means that the answer gives no reason, a case the page must tell apart from a
    // reason to display.
    user.banReason = reason;
    accounts_->addUser(user);
    click("邮箱登录");
    type("请输入邮箱", "ban@b.c");
    type("请输入密码", "pw");
    tickAgreement();
    click("登 录");
    // The result of the wait is not checked here. If the page never comes, banPage() returns null
    // and the caller's assertion reports it.
    testsupport::runLoopUntil([] { return app::navigator()->depth() == 1; });
    uitest::settle();
    return banPage();
  }

  account::BanAppealPage* banPage() {
    return dynamic_cast<account::BanAppealPage*>(uitest::findWidget(*root_, [](Gtk::Widget& w) {
      return dynamic_cast<account::BanAppealPage*>(&w) != nullptr;
    }));
  }

  Gtk::TextView& reasonField() {
    auto* found = uitest::findWidget(*window_, [](Gtk::Widget& w) {
      // Requiring a mapped view keeps the field of a closed sheet from being found.
      return dynamic_cast<Gtk::TextView*>(&w) != nullptr && w.get_mapped();
    });
    if (!found) throw std::runtime_error("no reason field");
    return *dynamic_cast<Gtk::TextView*>(found);
  }

  void typeReason(const std::string& text) {
    Gtk::TextView& view = reasonField();
    // The keys go to the window, which passes them to the focused widget, so the focus has to be
    // set first. Text already in the field is not cleared.
    view.grab_focus();
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
      logintest::typeCharacter(*window_, g_utf8_get_char(p));
    }
  }

  Gtk::Widget& windowButton(const std::string& label) {
    auto* found = uitest::findWidget(*window_, [&](Gtk::Widget& w) {
      auto* b = dynamic_cast<Gtk::Button*>(&w);
      // The label must match exactly, because "提交" on the sheet is also the beginning of "提交申诉" on
      // the page. The search covers the window, while button() of the base class looks below
      // root_.
      return b && b->get_label() == label && b->get_mapped();
    });
    if (!found) throw std::runtime_error("no button " + label);
    return *found;
  }
};

TEST_F(BanAppealTest, ABanWithoutReasonShowsTheMessageAloneOverTheSignInPage) {
  auto* ban = signInBanned(std::nullopt);
  ASSERT_NE(ban, nullptr);
  EXPECT_EQ(ban->notice().userId, "banned-7");
  // A missing reason becomes an empty string in the notice, and the page then leaves out the
  // reason widget altogether instead of showing an empty one.
  EXPECT_EQ(ban->notice().banReason, "");
  EXPECT_NE(uitest::findLabel(*ban, "账号封禁"), nullptr);
  EXPECT_NE(uitest::findLabel(*ban, "封禁说明"), nullptr);
  EXPECT_NE(uitest::findLabel(*ban, "账号已被封禁至2030年"), nullptr);
  EXPECT_EQ(uitest::findByClass(*ban, "ban-reason"), nullptr);
  EXPECT_TRUE(core::sessionToken.empty());
  // The sign-in page stays beneath; going back shows it again.
  ASSERT_NE(page(), nullptr);
  click(*uitest::findWidget(*ban, [](Gtk::Widget& w) {
    return dynamic_cast<Gtk::Button*>(&w) && w.get_tooltip_text() == "返回";
  }));
  ASSERT_TRUE(testsupport::runLoopUntil([] { return app::navigator()->depth() == 0; }));
  EXPECT_NE(page(), nullptr);
}

TEST_F(BanAppealTest, TheAppealIsSentTrimmedAndBlanksAreRefused) {
  auto* ban = signInBanned(std::string("发布违规内容"));
  ASSERT_NE(ban, nullptr);
  EXPECT_NE(uitest::findLabel(*ban, "发布违规内容"), nullptr);

  click(windowButton("提交申诉"));
  ASSERT_NE(ban->sheet(), nullptr);
  // Three blanks trim to nothing, so the sheet must refuse them before any request is made.
  typeReason("   ");
  click(windowButton("提交"));
  EXPECT_TRUE(toastShown("请输入申诉原因"));
  EXPECT_TRUE(accounts_->appeals().empty());

  // The text survives closing and reopening the sheet.
  click(windowButton("取消"));
  testsupport::runLoopUntil([&] { return !ban->sheet()->isOpen(); });
  click(windowButton("提交申诉"));
  // The field now holds the earlier three blanks as well as this text with its two trailing ones.
  // The body checked below carries neither.
  typeReason("please review  ");
  // The delay keeps the first request in flight while the second click is handled; with an
  // immediate answer the test could pass by luck.
  accounts_->setDelay("v1/user/ban-appeal", 150ms);
  Gtk::Widget& submit = windowButton("提交");
  click(submit);
  click(submit);  // a second quick tap sends nothing more
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return toastShown("申诉已提交，请耐心等待"); }));
  ASSERT_EQ(accounts_->appeals().size(), 1u);
  // The whole body is compared as text, so the order of the keys counts too. The user id comes
  // from the ban notice, as there is no session to take it from.
  EXPECT_EQ(service_->requestsTo("v1/user/ban-appeal")[0].body,
            R"({"reason":"please review","userId":"banned-7"})");
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return !ban->sheet()->isOpen(); }));
  // The page stays; the user is still signed out.
  EXPECT_EQ(banPage(), ban);
  EXPECT_TRUE(core::sessionToken.empty());
}

TEST_F(BanAppealTest, ARefusedAppealShowsTheServersMessageAndKeepsTheSheet) {
  auto* ban = signInBanned(std::nullopt);
  ASSERT_NE(ban, nullptr);
  // Any answer that the server refuses with a message will do here; the toast must show that
  // message and not a fixed text.
  accounts_->script("v1/user/ban-appeal", 3, "今日申诉次数已用完");
  click(windowButton("提交申诉"));
  typeReason("again");
  click(windowButton("提交"));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return toastShown("今日申诉次数已用完"); }));
  // The open sheet, the kept text and the cleared submitting state together let the user send the
  // same appeal again.
  EXPECT_TRUE(ban->sheet()->isOpen());
  EXPECT_EQ(ban->model().reason, "again");
  EXPECT_FALSE(ban->model().submitting());
}

}  // namespace
