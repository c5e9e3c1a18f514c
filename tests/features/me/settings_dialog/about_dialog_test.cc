// The about page and the filing list: the version line, the five filings, the support
// address copied (read back with xclip) and the web rows launched through GIO's handler
// lookup of a private desktop.
#include "features/me/views/about_dialog.h"

#include "app/links/link_opener.h"
#include "core/session/session.h"
#include "features/me/about_texts.h"
#include "features/me/views/model_filing_dialog.h"
#include "tests/features/me/settings_dialog/settings_env.h"
#include "tests/support/xclip_read.h"
#include "ui/common/tap_area.h"

namespace {

using settingstest::launchedAddresses;

constexpr char kSupportEmail[] = "help-desk@larkbay.test";
// The address has a query, so the launch test also shows that "?id=7" arrives uncut.
constexpr char kAuthority[] = "https://registry.larkbay.test/app?id=7";

// Puts known values into the process-wide version and settings before a page is opened, so the
// tests can compare the drawn texts and the launched addresses with constants.
class AboutDialogTest : public settingstest::SettingsEnv {
 protected:
  void SetUp() override {
    SettingsEnv::SetUp();
    // A skip in the base SetUp returns from that function alone, so without this check the rest
    // would run on an environment that was not set up.
    if (IsSkipped()) return;
    core::appVersion = "2.1.0";
    // Changes a copy of the current settings and sets it back, which keeps the fields the base
    // SetUp may have filled.
    core::Settings s = core::settings();
    s.supportEmail = kSupportEmail;
    s.webSiteHost = "web.larkbay.test";
    s.registrationAuthorityUrl = kAuthority;
    s.appRegistrationNumber = "测试备案号-0001";
    core::setSettings(s);
  }

  me::AboutDialog* openAbout() {
    route_ = me::showAboutDialog(*page_);
    uitest::settle();
    return topAs<me::AboutDialog>();
  }
  // Gives the text of the label at `index` within the row, in the order the search meets them, or
  // "" past the last one. The visitor returns false for every widget so that the search does not
  // stop at the first label.
  std::string label(Gtk::Widget& row, int index) {
    std::vector<std::string> texts;
    uitest::findWidget(row, [&](Gtk::Widget& w) {
      if (auto* l = dynamic_cast<Gtk::Label*>(&w)) texts.push_back(l->get_text());
      return false;
    });
    return index < static_cast<int>(texts.size()) ? texts[index] : "";
  }

  // Kept after opening so a test can still ask whether the page is open or may be dismissed.
  std::shared_ptr<ui::DialogRoute> route_;
};

TEST_F(AboutDialogTest, VersionFilingsAndTheCopiedAddress) {
  auto* about = openAbout();
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(route_->barrierDismissible());
  EXPECT_EQ(about->get_allocated_width(), me::kAboutDialogWidth);
  EXPECT_EQ(about->get_allocated_height(), me::kAboutDialogHeight);
  EXPECT_EQ(about->versionLabel().get_text(), "版本 V2.1.0 ");
  EXPECT_NE(uitest::findLabel(*about, kSupportEmail), nullptr);
  EXPECT_NE(uitest::findLabel(*about, "APP备案编号 "), nullptr);
  EXPECT_EQ(about->registrationLink().get_label(), "测试备案号-0001");
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const bool dark = mode == ui::ChatThemeMode::dark;
    snap(std::string("about_dialog") + (dark ? "_dark" : "_light"), dark ? 0xFF1E1E1E : 0xFFFFFFFF);
  }
  uitest::usePalette(ui::ChatThemeMode::light);

  uitest::clickMiddle(about->filingRow());
  auto* filings = topAs<me::ModelFilingDialog>();
  ASSERT_NE(filings, nullptr);
  ASSERT_EQ(filings->rows().size(), 5u);
  EXPECT_EQ(label(*filings->rows()[0], 0), "模型名称");
  EXPECT_EQ(label(*filings->rows()[0], 1), "备案号");
  EXPECT_NE(uitest::findLabel(*filings, me::kModelFilingIntro), nullptr);
  snap("model_filing_dialog", 0xFFFFFFFF);
  // The filing list lies over the about page, so the last open dialog is the list, and the about
  // page must be on top again afterwards.
  ui::openDialogs(*page_).back()->dismiss();
  uitest::settle();
  EXPECT_EQ(topAs<me::AboutDialog>(), about);

  uitest::clickMiddle(about->contactRow());
  ASSERT_TRUE(waitFor([&] { return toasted("邮箱已复制"); }));
  EXPECT_EQ(testsupport::xclipOutput(), kSupportEmail);

  // Without the clipboard the copy is not reported as done.
  overlay_->closeAll();
  // The toasts were cleared just before, so the closing check that the success text is absent
  // speaks of this second press, not of the first one.
  clipboard_.reset();
  about->contactRow().activate();
  ASSERT_TRUE(waitFor([&] { return toasted("复制失败"); }));
  EXPECT_FALSE(toasted("邮箱已复制"));
}

// Each web row reaches the desktop's https handler with exactly its address: nothing of
// the session, the page stays open.
TEST_F(AboutDialogTest, WebRowsAndTheRegistrationNumberLaunchTheirExactAddresses) {
  ASSERT_TRUE(settingstest::registerHttpsProbe());
  g_remove(settingstest::launchedFile().c_str());
  // One launch outside the page proves that the probe is registered and working. Its address stays
  // first in the record, which is why the counts awaited below run from 2 to 4.
  ASSERT_TRUE(core::blockOn(app::launchUrl("https://web.larkbay.test/ready")));
  ASSERT_TRUE(testsupport::runLoopUntil([] { return launchedAddresses().size() == 1; }));

  auto* about = openAbout();
  ASSERT_NE(about, nullptr);
  about->agreementRow().activate();
  // Waits for each address before pressing the next row. Launches started together could be
  // recorded in another order, and the list below is compared in order.
  ASSERT_TRUE(testsupport::runLoopUntil([] { return launchedAddresses().size() == 2; }));
  about->privacyRow().activate();
  ASSERT_TRUE(testsupport::runLoopUntil([] { return launchedAddresses().size() == 3; }));
  uitest::clickMiddle(about->registrationLink());
  ASSERT_TRUE(testsupport::runLoopUntil([] { return launchedAddresses().size() == 4; }));
  EXPECT_EQ(launchedAddresses(),
            (std::vector<std::string>{
                "https://web.larkbay.test/ready", "https://web.larkbay.test/support/agreement",
                "https://web.larkbay.test/support/privacy_policy", kAuthority}));
  EXPECT_TRUE(route_->isOpen());
  // The about page is the one dialog left, so the links opened nothing inside the program.
  EXPECT_EQ(openCount(), 1);
}

}  // namespace
