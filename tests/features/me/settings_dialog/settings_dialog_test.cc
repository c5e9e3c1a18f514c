// The settings dialog against the stand-in: its account rows and the dialogs they open, the
// switches and the holders behind them, the theme button, teen mode, the download folder
// through the real folder chooser, the network row and the developer page.
#include "features/me/settings_dialog/settings_dialog.h"

#include "app/home/home_registry.h"
#include "app/home/placeholders.h"
#include "app/neighbours/network_info.h"
#include "core/session/session.h"
#include "features/account/views/binding_dialog.h"
#include "features/composer/draft_sync.h"
#include "features/files/chat_download.h"
#include "features/me/developer_toggles_state.h"
#include "features/me/install.h"
#include "features/me/settings_dialog/settings_dialog_install.h"
#include "features/me/views/about_dialog.h"
#include "features/me/views/message_sound_dialog.h"
#include "features/me/views/teen_mode_dialogs.h"
#include "tests/features/me/settings_dialog/settings_env.h"
#include "tests/support/file_chooser.h"
#include "tests/support/menu_events.h"
#include "tests/support/standin_codes.h"
#include "ui/common/tap_area.h"
#include "ui/theme/theme_mode.h"

namespace {

using me::SettingsDialog;

constexpr char kNewEmail[] = "new@larkbay.test";

// Opens the real dialog on the test page with the fixture's container. The tests act on its
// widgets and then look at the holders, the store and the toasts, so a switch that merely looks
// right does not pass.
class SettingsDialogTest : public settingstest::SettingsEnv {
 protected:
  // Each call replaces route_ and returns the dialog now on top. A pointer from an earlier call
  // belongs to the earlier dialog and must be fetched anew after that one has closed.
  SettingsDialog* openSettings() {
    route_ = me::showSettingsDialog(*page_, *container_);
    uitest::settle();
    return topAs<SettingsDialog>();
  }
  // The settings dialog still open under whatever lies over it.
  bool settingsOpen() { return route_ && route_->isOpen(); }
  // Asks the holder, not the row's text, so the state and its drawing are checked apart.
  bool teenOn() { return container_->get(me::teenModeProvider)->state(); }

  std::shared_ptr<ui::DialogRoute> route_;
};

TEST_F(SettingsDialogTest, AccountRowsShowTheUserAndOpenTheBindingInTheirModes) {
  auto* d = openSettings();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(route_->barrierDismissible());
  EXPECT_EQ(d->get_allocated_width(), me::kSettingsDialogWidth);
  EXPECT_EQ(d->get_allocated_height(), me::kSettingsDialogHeight);
  EXPECT_NE(uitest::findLabel(*d, "⚙ 设置"), nullptr);
  // The number is shown masked: the first three and last four digits remain around four stars.
  EXPECT_EQ(d->phoneText().get_text(), "138****0001");
  EXPECT_EQ(d->emailText().get_text(), "未绑定");
  EXPECT_EQ(d->teenText().get_text(), "未开启");
  for (const char* title : {"电话", "邮箱", "深色模式", "消息提示音", "在线设备", "草稿同步",
                            "关闭动态头像", "文件保存目录", "网络诊断", "青少年模式", "账号注销"}) {
    EXPECT_NE(uitest::findLabel(*d, title), nullptr) << title;
  }
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const bool dark = mode == ui::ChatThemeMode::dark;
    snap(std::string("settings_dialog") + (dark ? "_dark" : "_light"),
         dark ? 0xFF1E1E1E : 0xFFFFFFFF);
  }
  uitest::usePalette(ui::ChatThemeMode::light);

  // A bound phone is replaced after a check; closing that dialog leaves the settings as
  // they were.
  uitest::clickMiddle(d->phoneRow());
  auto* phone = topAs<account::BindingDialog>();
  ASSERT_NE(phone, nullptr);
  // With a phone already bound the dialog starts at the check of the old number, not at the form
  // for a new one.
  EXPECT_FALSE(phone->bindStep());
  ui::openDialogs(*page_).back()->pop();
  uitest::settle();
  EXPECT_EQ(topAs<SettingsDialog>(), d);
  EXPECT_EQ(openCount(), 1);

  // No e-mail yet: the bind form at once; a successful bind closes it and the settings.
  uitest::clickMiddle(d->emailRow());
  auto* email = topAs<account::BindingDialog>();
  ASSERT_NE(email, nullptr);
  EXPECT_TRUE(email->bindStep());
  // Codes are looked up by address, so one placed here is accepted on submit without a code being
  // requested through the form.
  standin::sentCodes()[kNewEmail] = "135790";
  email->addressField().set_text(kNewEmail);
  email->codeField().set_text("135790");
  email->submitButton().clicked();
  // The answer comes in through the main loop, so the test waits. Zero open dialogs means that the
  // form and the settings below it have both gone.
  ASSERT_TRUE(waitFor([&] { return openCount() == 0; }));
  EXPECT_TRUE(toasted("绑定邮箱成功"));
  EXPECT_FALSE(settingsOpen());
  EXPECT_EQ(core::currentUser.email(), kNewEmail);
  EXPECT_EQ(bind_->boundEmail(), kNewEmail);

  // Drawn anew from the signed-in user.
  d = openSettings();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->emailText().get_text(), kNewEmail);
}

TEST_F(SettingsDialogTest, StaticAvatarSwitchFlippedTwiceToastsTwiceAndEndsAsItBegan) {
  // A stored start value makes the first flip a real change: setting a GTK switch to the state it
  // already has emits no signal.
  store_->setBool("gifAvatarStatic", false);
  auto* d = openSettings();
  ASSERT_NE(d, nullptr);
  EXPECT_FALSE(d->gifSwitch().get_active());

  d->gifSwitch().set_active(true);
  uitest::settle();
  // One flip must reach both the value the program reads and the stored one.
  EXPECT_TRUE(ui::gifAvatarStatic());
  EXPECT_EQ(store_->getBool("gifAvatarStatic"), true);
  EXPECT_EQ(toastCount("设置成功，重启软件后生效"), 1);
  // Clears the first toast, so the count of 1 after the second flip is that flip's own toast.
  overlay_->closeAll();

  d->gifSwitch().set_active(false);
  uitest::settle();
  EXPECT_EQ(toastCount("设置成功，重启软件后生效"), 1);
  EXPECT_FALSE(ui::gifAvatarStatic());
  EXPECT_FALSE(d->gifSwitch().get_active());
  // The store opened next reads the file, so pending writes have to be on disk first.
  core::blockOn(store_->flush());
  auto reopened = core::blockOn(core::Preferences::open(store_->path()));
  EXPECT_EQ(reopened->getBool("gifAvatarStatic"), false);
}

TEST_F(SettingsDialogTest, DraftSyncOffReachesTheComposerAtOnceAndFollowsItsHolder) {
  auto* d = openSettings();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->draftSyncSwitch().get_active());
  d->draftSyncSwitch().set_active(false);
  // Nothing runs the main loop between the flip and these checks, so the holder and the store must
  // both have changed by the time set_active returns.
  EXPECT_FALSE(composer::draftSyncOn(*container_));
  EXPECT_EQ(store_->getBool(composer::kDraftSyncKey), false);

  // A change from elsewhere is drawn, and drawing it stores nothing more.
  container_->get(composer::draftSyncProvider)->setEnabled(true);
  uitest::settle();
  EXPECT_TRUE(d->draftSyncSwitch().get_active());
  EXPECT_EQ(store_->getBool(composer::kDraftSyncKey), true);
}

TEST_F(SettingsDialogTest, ThemeButtonShowsSunUnlessDarkAndTogglesThroughDark) {
  auto theme = container_->get(ui::themeModeProvider);
  // Starts from the system mode, which shows the sun like light does. The first press goes to dark
  // and the second to light, so the button does not lead back to system.
  theme->setMode(ui::ChatThemeMode::system);
  auto* d = openSettings();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->themeIconName(), "weather-clear-symbolic");
  uitest::clickMiddle(d->themeButton());
  EXPECT_EQ(theme->state(), ui::ChatThemeMode::dark);
  EXPECT_EQ(d->themeIconName(), "weather-clear-night-symbolic");
  // Dark is stored as 1 under "darkMode".
  EXPECT_EQ(store_->getInt("darkMode"), 1);
  d->themeButton().clicked();
  uitest::settle();
  EXPECT_EQ(theme->state(), ui::ChatThemeMode::light);
  EXPECT_EQ(d->themeIconName(), "weather-clear-symbolic");
  EXPECT_EQ(openCount(), 1);
}

TEST_F(SettingsDialogTest, RowDialogsLieOverTheSettingsAndTeenModeOnShowsAtOnce) {
  auto* d = openSettings();
  ASSERT_NE(d, nullptr);
  d->soundRow().activate();
  uitest::settle();
  ASSERT_NE(topAs<me::MessageSoundDialog>(), nullptr);
  ui::openDialogs(*page_).back()->dismiss();
  uitest::settle();
  EXPECT_EQ(topAs<SettingsDialog>(), d);

  // Turning teen mode on takes two dialogs: the information dialog's button opens the password
  // dialog, whose button sends the password.
  d->teenRow().activate();
  uitest::settle();
  auto* info = topAs<me::TeenModeDialog>();
  ASSERT_NE(info, nullptr);
  info->modeButton().clicked();
  uitest::settle();
  auto* password = topAs<me::TeenModePasswordDialog>();
  ASSERT_NE(password, nullptr);
  password->field().set_text("2580");
  password->modeButton().clicked();
  // Waits for both results, since the state may change before the dialogs have closed. A count of
  // 1 leaves just the settings, and the text below must then be current without reopening them.
  ASSERT_TRUE(waitFor([&] { return teenOn() && openCount() == 1; }));
  EXPECT_EQ(topAs<SettingsDialog>(), d);
  EXPECT_EQ(d->teenText().get_text(), "已开启");
  // Scrolled down to the row for the picture.
  auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(uitest::findWidget(
      *d, [](Gtk::Widget& w) { return dynamic_cast<Gtk::ScrolledWindow*>(&w) != nullptr; }));
  ASSERT_NE(scroller, nullptr);
  auto adjustment = scroller->get_vadjustment();
  // GTK limits the value to the upper bound less one page, so asking for the upper bound scrolls
  // to the very end.
  adjustment->set_value(adjustment->get_upper());
  snap("settings_dialog_teen_on", 0xFFFFFFFF);
}

TEST_F(SettingsDialogTest, NetworkRowOpensTheSlotAndAPlaceholderWhileItIsEmpty) {
  // The slot outlives this test, so its handler is saved here and put back at the end.
  auto saved = app::networkInfoSlot().open;
  app::networkInfoSlot().open = nullptr;
  auto* d = openSettings();
  ASSERT_NE(d, nullptr);
  d->networkRow().activate();
  uitest::settle();
  auto* placeholder = topAs<app::PlaceholderPage>();
  ASSERT_NE(placeholder, nullptr);
  EXPECT_EQ(placeholder->title(), "网络诊断");
  ui::openDialogs(*page_).back()->dismiss();
  uitest::settle();

  std::vector<std::pair<Gtk::Window*, core::Container*>> calls;
  // The handler refers to the local `calls`, so it must be out of the slot before this test
  // returns.
  app::networkInfoSlot().open = [&calls](Gtk::Window* parent, core::Container& c) {
    calls.emplace_back(parent, &c);
  };
  d->networkRow().activate();
  ASSERT_EQ(calls.size(), 1u);
  // The handler gets the main window as its parent, not the settings dialog, together with the
  // very container the dialog was opened with.
  EXPECT_EQ(calls[0].first, &window_->window());
  EXPECT_EQ(calls[0].second, container_.get());
  app::networkInfoSlot().open = saved;
}

TEST_F(SettingsDialogTest, AChosenFolderIsStoredAndShownAndACancelChangesNothing) {
  // A stored path that starts with the volume's name is shown without it: "/Volumes/Macintosh HD"
  // is cut and "/Users/a/Downloads" remains.
  store_->setString("fileStoragePath", "/Volumes/Macintosh HD/Users/a/Downloads");
  auto* d = openSettings();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->folderText().get_text(), "/Users/a/Downloads");

  testsupport::TempDir dir;
  const std::string chosen = dir.file("收件");
  // The folder has to exist before the chooser can select it.
  g_mkdir_with_parents(chosen.c_str(), 0700);
  uitest::clickMiddle(d->folderRow());
  ASSERT_TRUE(testsupport::chooseInFileChooser(chosen));
  ASSERT_TRUE(waitFor([&] { return d->folderText().get_text() == chosen; }));
  EXPECT_TRUE(d->folderText().get_visible());
  EXPECT_EQ(store_->getString("fileStoragePath"), chosen);
  // Downloads resolve to the same folder at once, without a restart.
  EXPECT_EQ(files::resolveDownloadDirectory(), chosen);
  EXPECT_TRUE(settingsOpen());

  // A second press while the chooser is up opens no second chooser; a cancel keeps the folder.
  d->folderRow().activate();
  // The chooser must be visible before the row is pressed again, or the second press would not
  // test the case of one already open.
  ASSERT_TRUE(testsupport::runLoopUntil([] { return testsupport::visibleFileChooser(); }));
  d->folderRow().activate();
  uitest::settle();
  testsupport::cancelFileChooser();
  // After a single cancel no chooser may be left, so a second one opened by the extra press would
  // show up here.
  ASSERT_TRUE(testsupport::runLoopUntil([] { return !testsupport::visibleFileChooser(); }));
  uitest::settle();
  EXPECT_EQ(store_->getString("fileStoragePath"), chosen);
  EXPECT_EQ(d->folderText().get_text(), chosen);

  route_->dismiss();
  uitest::settle();
  d = openSettings();
  ASSERT_NE(d, nullptr);
  // The new dialog has to take the folder from the store, as the earlier one is closed.
  EXPECT_EQ(d->folderText().get_text(), chosen);
}

// A press held past the long-press time opens the developer page; a plain click does not
// (the one page open after a click and then a long press is the long press's).
TEST_F(SettingsDialogTest, ALongPressOnTheTitleOpensTheDeveloperPageAClickDoesNot) {
  // The signed-in user must be on the developer list for the page to have its rows.
  setDeveloperIds(settingstest::kUserId);
  auto* d = openSettings();
  ASSERT_NE(d, nullptr);
  Gtk::Widget& title = d->titleArea();
  // The state of a button event tells what was held just before it: nothing for the press, button
  // 1 for the release.
  testsupport::sendMouseButton(title, GDK_BUTTON_PRESS, 1, 0);
  testsupport::sendMouseButton(title, GDK_BUTTON_RELEASE, 1, GDK_BUTTON1_MASK);
  uitest::settle();
  EXPECT_EQ(openOf<me::DeveloperTogglesPage>(), 0);

  testsupport::sendMouseButton(title, GDK_BUTTON_PRESS, 1, 0);
  // The button stays down while the loop runs, which lets the long-press time pass. It is released
  // once the page is there.
  ASSERT_TRUE(waitFor([&] { return openOf<me::DeveloperTogglesPage>() > 0; }));
  testsupport::sendMouseButton(title, GDK_BUTTON_RELEASE, 1, GDK_BUTTON1_MASK);
  uitest::settle();
  EXPECT_EQ(openOf<me::DeveloperTogglesPage>(), 1);
  EXPECT_TRUE(settingsOpen());

  // Its close button pops it back to the settings.
  auto* page = topAs<me::DeveloperTogglesPage>();
  ASSERT_NE(page, nullptr);
  page->closeButton().clicked();
  uitest::settle();
  EXPECT_EQ(topAs<SettingsDialog>(), d);
}

TEST_F(SettingsDialogTest, DeveloperRowsFollowTheListAndTheGifSwitchIsTheSettingsOne) {
  // The place in the list matters. The user at its head gets both switches, the user in second
  // place gets the GIF switch alone, and a list without the user, or an empty one, gives neither.
  struct Case {
    std::string ids;
    bool ws;
    bool gif;
  } cases[] = {
      {std::string(settingstest::kUserId) + ",u-9", true, true},
      {std::string("u-9,") + settingstest::kUserId, false, true},
      {"u-8,u-9", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    setDeveloperIds(c.ids);
    auto route = me::showDeveloperTogglesPage(*page_, *container_);
    uitest::settle();
    auto* page = topAs<me::DeveloperTogglesPage>();
    ASSERT_NE(page, nullptr) << c.ids;
    EXPECT_EQ(page->wsStatusSwitch() != nullptr, c.ws) << c.ids;
    EXPECT_EQ(uitest::findLabel(*page, "WS 状态显示") != nullptr, c.ws) << c.ids;
    EXPECT_EQ(page->gifSwitch() != nullptr, c.gif) << c.ids;
    EXPECT_NE(page->get_allocated_width(), 0);
    if (c.ws) snap("developer_toggles_page", 0xFFFFFFFF);
    // Closes the page in each round, so the next one is built from the new list.
    route->pop();
    uitest::settle();
  }

  // A list holding just the user also puts that user first, so both switches exist and can be used
  // without a null check.
  setDeveloperIds(settingstest::kUserId);
  auto route = me::showDeveloperTogglesPage(*page_, *container_);
  uitest::settle();
  auto* page = topAs<me::DeveloperTogglesPage>();
  ASSERT_NE(page, nullptr);
  page->wsStatusSwitch()->set_active(true);
  EXPECT_TRUE(container_->get(me::wsStatusDisplayProvider)->get());
  // The WS switch lives in its holder alone and leaves no key in the store, unlike the GIF switch
  // below, which is stored.
  EXPECT_FALSE(store_->containsKey("wsStatusDisplay"));
  page->gifSwitch()->set_active(true);
  uitest::settle();
  EXPECT_TRUE(ui::gifAvatarStatic());
  EXPECT_EQ(store_->getBool("gifAvatarStatic"), true);
  EXPECT_TRUE(toasted("设置成功，重启软件后生效"));
  route->pop();
  uitest::settle();

  auto* d = openSettings();
  ASSERT_NE(d, nullptr);
  // The settings opened afterwards show the switch on, so both pages work on one value.
  EXPECT_TRUE(d->gifSwitch().get_active());
}

TEST_F(SettingsDialogTest, TheMeTabRowOpensTheSettings) {
  // The static keeps the installation to one run per process, even when this test is repeated.
  static const bool installed = [] {
    me::install();
    me::installSettingsDialog();
    return true;
  }();
  ASSERT_TRUE(installed);
  for (const auto& [key, check] : std::vector<std::pair<std::string, std::function<bool()>>>{
           {"settings", [&] { return topAs<SettingsDialog>() != nullptr; }}}) {
    // Holds a copy of the entry's action. If no entry has the key it stays empty, and the check
    // below fails with the key's name instead of calling an empty function.
    std::function<void(core::Container&, Gtk::Window*)> open;
    for (const auto& entry : app::dashboardEntries()) {
      if (entry.key == key) open = entry.action;
    }
    ASSERT_TRUE(open) << key;
    open(*container_, &window_->window());
    uitest::settle();
    EXPECT_TRUE(check()) << key;
    ui::openDialogs(*page_).back()->pop();
    uitest::settle();
  }
}

}  // namespace
