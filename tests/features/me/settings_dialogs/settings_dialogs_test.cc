// The message-sound dialog and the teen-mode dialogs against the stand-in, and the home
// frame following teen mode.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/home/connection_state.h"
#include "app/home/home_frame.h"
#include "app/home/nav_rail.h"
#include "app/nav/nav_state.h"
#include "core/async/launch.h"
#include "core/prefs/preferences.h"
#include "core/proto/conversation.pb.h"
#include "features/me/install.h"
#include "features/me/views/message_sound_dialog.h"
#include "features/me/views/teen_mode_dialogs.h"
#include "tests/features/me/coin_pages/coin_env.h"

namespace {

using me::MessageNoticeSettings;
using me::TeenModeDialog;
using me::TeenModePasswordDialog;

// Four ASCII digits, so it passes the dialog's own checks and reaches the service.
constexpr char kPassword[] = "2580";

class SettingsDialogsTest : public metest::CoinEnv {
 protected:
  void SetUp() override {
    CoinEnv::SetUp();
    if (IsSkipped()) return;
    store_ = openDefaultPreferences();
    store_->clear();
  }
  void TearDown() override {
    CoinEnv::TearDown();
    // The home-frame test installs its own source, which must not outlive it.
    app::setConnectionStateSource({});
  }

  // Only compares the pointer and never follows it, so submit() can ask about a dialog that may
  // already be destroyed. Null means that no open route holds it.
  ui::DialogRoute* routeOf(Gtk::Widget* content) {
    for (auto& d : ui::openDialogs(*page_)) {
      if (d->isOpen() && d->content() == content) return d.get();
    }
    return nullptr;
  }
  int openCount() {
    int n = 0;
    for (auto& d : ui::openDialogs(*page_)) n += d->isOpen() ? 1 : 0;
    return n;
  }
  // Reads the mode from the container's provider, not from a dialog, so it also works once the
  // dialogs are closed.
  bool teenOn() { return container_->get(me::teenModeProvider)->state(); }

  TeenModeDialog* openTeenDialog() {
    me::showTeenModeDialog(*page_, *container_);
    uitest::settle();
    return topAs<TeenModeDialog>();
  }
  TeenModePasswordDialog* openPasswordDialog(TeenModeDialog& info) {
    // The password dialog opens on top and the information dialog stays open beneath it, so two
    // dialogs are open from here on.
    info.modeButton().clicked();
    uitest::settle();
    return topAs<TeenModePasswordDialog>();
  }
  // Types into the focused password field key by key, as the user does.
  void type(const std::string& text) {
    // Steps by UTF-8 character, not by byte, so that a multi-byte character arrives as one key
    // press.
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
      uitest::typeCharacter(window_->window(), g_utf8_get_char(p));
    }
    uitest::settle();
  }
  // Presses the mode button and waits until its request has been answered.
  void submit(TeenModePasswordDialog& dialog) {
    dialog.modeButton().clicked();
    uitest::settle();
    // The order of the two tests matters: an accepted answer closes the dialog, and
    // requestRunning() must not be called on it after that. The outcome of the wait is not
    // reported, so callers check the state themselves.
    waitFor([&] { return !routeOf(&dialog) || !dialog.requestRunning(); });
  }
  // Turns the mode on through both dialogs with `password`.
  void turnOn(const std::string& password) {
    auto* info = openTeenDialog();
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on, and its own
    // checks then have to notice.
    ASSERT_NE(info, nullptr);
    auto* dialog = openPasswordDialog(*info);
    ASSERT_NE(dialog, nullptr);
    dialog->field().set_text(password);
    submit(*dialog);
    ASSERT_TRUE(teenOn());
    ASSERT_EQ(openCount(), 0);
  }
  std::vector<std::string> passwordsSent(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& r : service_->requestsTo(path)) {
      // A body without the field gives "(none)", which keeps a missing password distinct from an
      // empty one.
      out.push_back(nlohmann::json::parse(r.body).value("password", "(none)"));
    }
    return out;
  }

  std::shared_ptr<core::Preferences> store_;
};

// Covers both directions between switches and provider: a press goes to the state and the store,
// and a state set elsewhere goes back to the switches. The three values are in the order user,
// group, bot throughout.
TEST_F(SettingsDialogsTest, SoundSwitchesStoreEachFlipAndFollowTheValue) {
  auto route = me::showMessageSoundDialog(*page_, *container_);
  uitest::settle();
  auto* dialog = topAs<me::MessageSoundDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(route->barrierDismissible());
  EXPECT_EQ(dialog->get_allocated_width(), me::kMessageSoundDialogSize);
  EXPECT_EQ(dialog->get_allocated_height(), me::kMessageSoundDialogSize);
  // The store was cleared in SetUp, so this is the state with nothing saved: all off.
  for (auto* s : {&dialog->userSwitch(), &dialog->groupSwitch(), &dialog->botSwitch()}) {
    EXPECT_FALSE(s->get_active());
  }

  // As a press does; the switch slides over before it takes the new position.
  dialog->groupSwitch().activate();
  EXPECT_TRUE(waitFor([&] { return dialog->groupSwitch().get_active(); }));
  auto notice = container_->get(me::messageNoticeProvider);
  EXPECT_EQ(notice->state(), (MessageNoticeSettings{false, true, false}));
  // Each flag is stored as "0" or "1" in the same order, so group alone gives 0, 1, 0.
  EXPECT_EQ(store_->getStringList(me::kMsgNoticeKey), (std::vector<std::string>{"0", "1", "0"}));
  core::blockOn(store_->flush());
  // A second store opened on the same path reads the file, which shows that the flip reached the
  // disk and not just the memory of store_.
  auto reopened = core::blockOn(core::Preferences::open(store_->path()));
  EXPECT_EQ(reopened->getStringList(me::kMsgNoticeKey), (std::vector<std::string>{"0", "1", "0"}));

  // A change from elsewhere is drawn, and drawing it stores nothing more.
  notice->saveMessageNotice({true, false, true});
  uitest::settle();
  EXPECT_TRUE(dialog->userSwitch().get_active());
  EXPECT_FALSE(dialog->groupSwitch().get_active());
  EXPECT_TRUE(dialog->botSwitch().get_active());
  // Drawing moves all three switches. If one of those moves were saved as though it were a press,
  // a half-updated value could replace this one.
  EXPECT_EQ(notice->state(), (MessageNoticeSettings{true, false, true}));

  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const bool dark = mode == ui::ChatThemeMode::dark;
    snap(std::string("message_sound_dialog") + (dark ? "_dark" : "_light"),
         dark ? 0xFF1E1E1E : 0xFFFFFFFF);
  }
  // The palette outlasts the snapshots, so it is put back to light for what follows.
  uitest::usePalette(ui::ChatThemeMode::light);

  // A click outside closes it; every flip is already stored.
  route->dismiss();
  uitest::settle();
  EXPECT_EQ(openCount(), 0);
  EXPECT_EQ(notice->state(), (MessageNoticeSettings{true, false, true}));
}

// The checks run in the dialog before any request is made, so the save endpoint must see nothing
// from start to end of this test.
TEST_F(SettingsDialogsTest, PasswordChecksShowTheirErrorAndSendNothing) {
  auto* info = openTeenDialog();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->modeButton().get_label(), "开启");
  auto* dialog = openPasswordDialog(*info);
  ASSERT_NE(dialog, nullptr);
  // The mode is off, so this dialog is the one that turns it on and would use the save endpoint.
  EXPECT_TRUE(dialog->turnsOn());
  ASSERT_NE(uitest::findLabel(*dialog, "开启青少年模式"), nullptr);
  EXPECT_EQ(dialog->field().get_max_length(), 4);
  EXPECT_EQ(dialog->field().get_input_purpose(), Gtk::INPUT_PURPOSE_PIN);
  EXPECT_FALSE(dialog->field().get_visibility());
  EXPECT_EQ(dialog->field().get_invisible_char(), 0x2022u);
  EXPECT_EQ(dialog->errorText(), "");

  // Emptiness is checked first, then length, then digits. The last entry has four full-width
  // digits of three bytes each: it passes the length check, which counts characters, and fails the
  // digit check, which takes ASCII digits only.
  const struct {
    const char* typed;
    const char* error;
  } cases[] = {{"", "密码不能为空"},
               {"123", "密码长度必须为4位"},
               {"12a4", "密码必须为4位纯数字"},
               {"１２３４", "密码必须为4位纯数字"}};
  // All cases use the same dialog, so each press must replace the error of the one before. The
  // last error is still showing when the typing check below begins.
  for (const auto& c : cases) {
    dialog->field().set_text(c.typed);
    dialog->modeButton().clicked();
    uitest::settle();
    EXPECT_EQ(dialog->errorText(), c.error) << c.typed;
  }
  EXPECT_EQ(requests(standin::kTeenageSavePath), 0u);

  // A fifth character cannot be typed, and typing leaves the error as it was.
  dialog->field().set_text("");
  // type() sends keys to whatever has the focus, so the field is given it explicitly after the
  // button presses.
  dialog->field().grab_focus();
  type("12345");
  EXPECT_EQ(dialog->field().get_text(), "1234");
  // The field now holds a valid password, yet the error stays: it is renewed on a press, not on an
  // edit.
  EXPECT_EQ(dialog->errorText(), "密码必须为4位纯数字");

  snap("teen_password_dialog_error_light", 0xFFFFFFFF);
  uitest::usePalette(ui::ChatThemeMode::dark);
  snap("teen_password_dialog_error_dark", 0xFF1E1E1E);
  uitest::usePalette(ui::ChatThemeMode::light);

  // Its barrier does not close it; the close icon does, with no result.
  routeOf(dialog)->dismiss();
  uitest::settle();
  EXPECT_NE(routeOf(dialog), nullptr);
  dialog->closeIcon().clicked();
  uitest::settle();
  // Only the password dialog has gone; the information dialog beneath it is the one left, and the
  // mode is unchanged.
  EXPECT_EQ(openCount(), 1);
  EXPECT_EQ(topAs<TeenModeDialog>(), info);
  EXPECT_FALSE(teenOn());
  EXPECT_EQ(requests(standin::kTeenageSavePath), 0u);

  // The information dialog's barrier does close it.
  routeOf(info)->dismiss();
  uitest::settle();
  EXPECT_EQ(openCount(), 0);
}

// Shows that presses during a running request are ignored and that an accepted save closes exactly
// the two teen-mode dialogs, updating state, store and service together.
TEST_F(SettingsDialogsTest, OnePressSendsOneSaveAndAnAcceptedOneClosesBothDialogs) {
  // A screen beneath the teen-mode dialogs must survive the accepted answer.
  me::showMessageSoundDialog(*page_, *container_);
  auto* info = openTeenDialog();
  ASSERT_NE(info, nullptr);
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const bool dark = mode == ui::ChatThemeMode::dark;
    snap(std::string("teen_mode_dialog") + (dark ? "_dark" : "_light"),
         dark ? 0xFF1E1E1E : 0xFFFFFFFF);
  }
  uitest::usePalette(ui::ChatThemeMode::light);
  auto* dialog = openPasswordDialog(*info);
  ASSERT_NE(dialog, nullptr);
  // The field has the focus as the dialog opens: typing goes straight into it.
  EXPECT_TRUE(waitFor([&] { return dialog->field().is_focus(); }));
  type(kPassword);
  EXPECT_EQ(dialog->field().get_text(), kPassword);

  // The delay keeps the first request open while the further presses arrive. Without it the answer
  // could come first, and the later presses would test nothing.
  me_->setDelay(standin::kTeenageSavePath, std::chrono::milliseconds(300));
  dialog->modeButton().clicked();
  dialog->modeButton().clicked();
  uitest::settle();
  // Two presses come before the loop has run and this one after it, so both moments are covered.
  dialog->modeButton().clicked();
  EXPECT_TRUE(waitFor([&] { return teenOn(); }));
  uitest::settle();
  // Comparing the whole list checks the count as well as the value: three presses, one request.
  EXPECT_EQ(passwordsSent(standin::kTeenageSavePath), std::vector<std::string>{kPassword});
  EXPECT_EQ(me_->teenagePasswordOf("u-1"), kPassword);
  EXPECT_EQ(store_->getBool(app::kTeenageModeKey), true);
  EXPECT_TRUE(toasted("青少年模式已开启"));
  // Of the three dialogs that were open, the sound dialog is the one left.
  EXPECT_EQ(openCount(), 1);
  EXPECT_NE(topAs<me::MessageSoundDialog>(), nullptr);
}

// Walks through four unsuccessful answers on one open dialog, in an order that matters: the first
// sets an error text, the next two must leave it, and the last must clear it.
TEST_F(SettingsDialogsTest, RefusedFailedAndBrokenChecksKeepTheModeOn) {
  turnOn(kPassword);
  auto* info = openTeenDialog();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->modeButton().get_label(), "关闭");
  auto* dialog = openPasswordDialog(*info);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->turnsOn());
  ASSERT_NE(uitest::findLabel(*dialog, "关闭青少年模式"), nullptr);

  // The service's msg goes under the field; the mode stays on.
  dialog->field().set_text("1111");
  submit(*dialog);
  EXPECT_EQ(dialog->errorText(), standin::kTeenagePasswordWrongMsg);
  EXPECT_TRUE(teenOn());
  EXPECT_EQ(openCount(), 2);
  EXPECT_FALSE(toasted("青少年模式已关闭"));

  // No answer, or one that is not JSON: nothing changes, the old error stays.
  dialog->field().set_text(kPassword);
  me_->fail(standin::kTeenageCheckPath);
  submit(*dialog);
  EXPECT_EQ(dialog->errorText(), standin::kTeenagePasswordWrongMsg);
  // The endpoint has to answer again before its handler is replaced, or the next press would
  // repeat the previous failure instead of testing an unreadable body.
  me_->restore(standin::kTeenageCheckPath);
  auto standinCheck = [](const standin::RecordedRequest&) {
    return standin::Reply{.body = "<html>bad gateway</html>"};
  };
  service_->on("POST", standin::kTeenageCheckPath, standinCheck);
  submit(*dialog);
  EXPECT_EQ(dialog->errorText(), standin::kTeenagePasswordWrongMsg);
  EXPECT_TRUE(teenOn());
  EXPECT_EQ(store_->getBool(app::kTeenageModeKey), true);
  EXPECT_EQ(openCount(), 2);
  // One request each for the wrong password, the failed call and the HTML answer. This shows that
  // every press was really sent and none was held back by the one before.
  EXPECT_EQ(requests(standin::kTeenageCheckPath), 3u);

  // A refusal without msg clears the error text.
  service_->on("POST", standin::kTeenageCheckPath, [](const standin::RecordedRequest&) {
    // Readable JSON with null data counts as a refusal, unlike the HTML above: the mode stays on,
    // but the missing msg replaces the old error with an empty text.
    return standin::Reply{.body = R"({"code":0,"data":null})"};
  });
  submit(*dialog);
  EXPECT_EQ(dialog->errorText(), "");
  EXPECT_TRUE(teenOn());
}

TEST_F(SettingsDialogsTest, TheHomeFrameHidesTheCommunityWhileTheModeIsOn) {
  // An empty but successful friend-request list, registered before the frame is built so that a
  // request for it has an answer.
  proto::FriendRequestListResponse none;
  none.mutable_header()->set_code(proto::CS_SUCCESS);
  service_->onBytes("POST", "v1/friend/request-list", none.SerializeAsString());
  app::setConnectionStateSource([](app::ConnectionStateListener listener) {
    // Reports one state at once and returns an empty subscription, so the connection state does
    // not change during the test.
    listener("已连接");
    return core::Subscription();
  });
  // Selected before the frame is built, so the frame starts on the very page that teen mode takes
  // away.
  container_->get(app::selectTabProvider)->set(app::SelectTab::alley);
  // A managed widget belongs to the container it is packed into, so page_ frees it and the test
  // must not.
  auto* frame = Gtk::make_managed<app::HomeFrame>(*container_);
  page_->pack_start(*frame, Gtk::PACK_EXPAND_WIDGET);
  frame->show();
  uitest::settle();
  EXPECT_EQ(frame->rail().shownEntryCount(), 5);
  EXPECT_EQ(frame->tabPageKind(), app::TabPage::community);

  turnOn(kPassword);
  // One entry fewer, 5 to 4. The selected tab is the hidden one, so the frame has to move to the
  // messages page by itself.
  EXPECT_EQ(frame->rail().shownEntryCount(), 4);
  EXPECT_FALSE(frame->rail().entryShown(app::SelectTab::alley));
  EXPECT_EQ(frame->tabPageKind(), app::TabPage::messages);
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const bool dark = mode == ui::ChatThemeMode::dark;
    snap(std::string("teen_home_frame") + (dark ? "_dark" : "_light"),
         dark ? 0xFF1E1E1E : 0xFFFFFFFF);
  }
  uitest::usePalette(ui::ChatThemeMode::light);

  // Off again with the same password: both come back at once.
  auto* info = openTeenDialog();
  ASSERT_NE(info, nullptr);
  auto* dialog = openPasswordDialog(*info);
  ASSERT_NE(dialog, nullptr);
  dialog->field().set_text(kPassword);
  submit(*dialog);
  EXPECT_FALSE(teenOn());
  EXPECT_TRUE(toasted("青少年模式已关闭"));
  EXPECT_EQ(openCount(), 0);
  // Turning the mode off stores false instead of leaving the true from turnOn().
  EXPECT_EQ(store_->getBool(app::kTeenageModeKey), false);
  EXPECT_EQ(frame->rail().shownEntryCount(), 5);
  // The test has not selected a tab again, so the return to the community page comes from the mode
  // change alone.
  EXPECT_EQ(frame->tabPageKind(), app::TabPage::community);
}

}  // namespace
