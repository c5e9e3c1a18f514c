// Developer forwarding from the user's side: the dialog's switch and its checks, choosing a
// bot in the sheet (which always switches forwarding off), the link written as it is typed,
// the sheet's toasts, the two openers (the rail's slot and the console's header), the
// sign-out reset, and pictures of the dialog and the sheet in both palettes.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <optional>

#include "app/home/placeholders.h"
#include "app/nav/session_reset.h"
#include "app/toast/toast.h"
#include "app/neighbours/bot_forward.h"
#include "features/bots/bot_forward.h"
#include "features/bots/install.h"
#include "features/bots/views/bot_forward_dialog.h"
#include "features/bots/views/bot_forward_sheet.h"
#include "features/bots/views/my_bots_page.h"
#include "tests/features/bots/bots_test_env.h"
#include "tests/support/standin_bot_forward.h"
#include "ui/common/tap_area.h"
#include "ui/theme/theme_mode.h"

namespace {

using bots::BotForwardConfigDialog;
using bots::ChooseBotSheet;

constexpr char kLink[] = "http://127.0.0.1:6666/text/hook";
// The backdrop doubles as the "nothing painted here" colour in the pixel check of the pictures.
constexpr ui::Argb kForwardBackdrop = 0xFF808080;

// Builds the three-key form in which the config keeps a chosen bot, which differs from the
// service's own key for the avatar, avatarUrl.
nlohmann::json chosenBot(const std::string& id, const std::string& name) {
  return {{"botId", id}, {"botName", name}, {"botAvatar", ""}};
}

class BotForwardTest : public botstest::BotsEnv {
 protected:
  void SetUp() override {
    BotsEnv::SetUp();
    if (IsSkipped()) return;
    forward_ = std::make_unique<standin::BotForwardStandin>(*service_);
    forward_->setBots(standin::demoForwardBots());
  }
  // Runs after skipped tests too, so the palette is touched only with a display. The dialog slot
  // is process-wide and is emptied because one test fills it through install().
  void TearDown() override {
    if (testsupport::haveDisplay()) uitest::usePalette(ui::ChatThemeMode::light);
    app::botForwardDialogSlot() = {};
    BotsEnv::TearDown();
    forward_.reset();
  }

  // Returns a copy, so a test can keep one and compare it after further clicks.
  app::BotForwardConfig config() { return container_->get(app::botForwardConfigProvider)->get(); }
  // Writes straight to the provider, past the dialog's checks, which lets a test start from states
  // the switch would refuse.
  void setConfig(app::BotForwardConfig c) {
    container_->get(app::botForwardConfigProvider)->set(std::move(c));
  }
  BotForwardConfigDialog* openForwardDialog() {
    bots::openBotForwardConfigDialog(*page_, *container_);
    uitest::settle();
    return openDialog<BotForwardConfigDialog>();
  }
  // Clicks by the button's current label, as it reads differently before and after a bot is
  // chosen. Waiting for the load to end means bots() is final, whether filled or empty.
  ChooseBotSheet* openLoadedSheet(BotForwardConfigDialog& dialog) {
    click(dialog, dialog.chooseButton().get_label());
    auto* sheet = openDialog<ChooseBotSheet>();
    if (sheet) waitFor([sheet] { return !sheet->loading(); });
    return sheet;
  }
  // A row is the tap area that contains a label with this name; the label itself would not take
  // the tap. A failed assertion returns from this helper only, and the test goes on.
  void tapRow(Gtk::Widget& root, const std::string& name) {
    auto* row = uitest::findWidget(root, [&](Gtk::Widget& w) {
      auto* tap = dynamic_cast<ui::TapArea*>(&w);
      return tap && uitest::findLabel(*tap, name) != nullptr;
    });
    ASSERT_NE(row, nullptr) << name;
    uitest::clickMiddle(*row);
  }
  // Pops whatever is open, then settles so that the next case starts from a bare page.
  void closeAll() {
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
  }

  std::unique_ptr<standin::BotForwardStandin> forward_;
};

TEST_F(BotForwardTest, SwitchingOnNeedsALinkAndABot) {
  struct Case {
    const char* name;
    std::string link;
    nlohmann::json bot;
  };
  // The last case has a bot object with an empty id: being non-null is not enough to switch on.
  const std::vector<Case> cases = {
      {"neither", "", nullptr},
      {"a link but no bot", kLink, nullptr},
      {"a bot but no link", "", chosenBot("390001", "日报小秘书")},
      {"a bot without id", kLink, chosenBot("", "无名")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setConfig({c.bot, false, c.link});
    // Taken after setConfig, so the comparison below shows that a refused click changes nothing at
    // all.
    const app::BotForwardConfig before = config();
    auto* dialog = openForwardDialog();
    ASSERT_NE(dialog, nullptr);
    click(*dialog, "转 发");
    EXPECT_TRUE(waitFor([&] { return toasted(bots::kForwardNeedsLinkAndBot); }));
    EXPECT_EQ(config(), before);
    EXPECT_EQ(dialog->toggleButton().get_label(), "转 发");
    closeAll();
    // The cases expect the same toast, so one left standing would satisfy the next case by itself.
    app::closeAllToasts();
  }
}

TEST_F(BotForwardTest, ChoosingTypingAndSwitching) {
  auto* dialog = openForwardDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->linkField().get_placeholder_text(), "例：http://127.0.0.1:6666/text/xxx");
  EXPECT_FALSE(dialog->botRowShown());
  EXPECT_EQ(dialog->chooseButton().get_label(), "选择机器人");

  // set_text() emits the change signal, the same path that typing takes.
  dialog->linkField().set_text(kLink);
  EXPECT_EQ(config().link, kLink);  // written at once, not on a button

  auto* sheet = openLoadedSheet(*dialog);
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->bots().size(), standin::demoForwardBots().size());
  tapRow(*sheet, "智能助手");
  EXPECT_TRUE(waitFor([&] { return openDialog<ChooseBotSheet>() == nullptr; }));
  // A numeric botId is kept in its text form.
  const std::string avatar = standin::demoForwardBots().back().value("avatarUrl", "");
  // The config uses its own key names; the avatar is read from the last demo bot, the one tapped
  // here.
  EXPECT_EQ(config().bot, (nlohmann::json{{"botId", "300007"},
                                          {"botName", "智能助手"},
                                          {"botAvatar", avatar}}));
  EXPECT_TRUE(dialog->botRowShown());
  EXPECT_EQ(dialog->botRowName(), "智能助手");
  EXPECT_EQ(dialog->chooseButton().get_label(), "重新选择");

  // Link and bot are both set by now, so the same click that was refused in the test above goes
  // through.
  click(*dialog, "转 发");
  EXPECT_TRUE(config().isForward);
  EXPECT_EQ(dialog->toggleButton().get_label(), "停止转发");
  EXPECT_TRUE(openDialog<BotForwardConfigDialog>() != nullptr);  // the dialog stays open

  // Typing while on retargets the next event, key by key, and forwarding stays on.
  dialog->linkField().grab_focus();
  // Position -1 puts the caret after the last character and drops the selection that focusing an
  // entry makes; otherwise "/" would replace the whole link.
  dialog->linkField().set_position(-1);
  uitest::typeCharacter(*window_, '/');
  // Checked after each key: the link ends in "/" and then in "/2", with no button pressed between.
  EXPECT_EQ(config().link, std::string(kLink) + "/");
  uitest::typeCharacter(*window_, '2');
  EXPECT_EQ(config().link, std::string(kLink) + "/2");
  EXPECT_TRUE(config().isForward);

  // Choosing a bot, the same one too, switches forwarding off and keeps the link.
  sheet = openLoadedSheet(*dialog);
  ASSERT_NE(sheet, nullptr);
  tapRow(*sheet, "智能助手");
  EXPECT_TRUE(waitFor([&] { return openDialog<ChooseBotSheet>() == nullptr; }));
  EXPECT_FALSE(config().isForward);
  // The link still has the "/2" typed earlier, so choosing a bot replaces the bot and the switch
  // but not the link.
  EXPECT_EQ(config().link, std::string(kLink) + "/2");
  EXPECT_EQ(dialog->toggleButton().get_label(), "转 发");

  sheet = openLoadedSheet(*dialog);
  ASSERT_NE(sheet, nullptr);
  tapRow(*sheet, "工单提醒");
  EXPECT_TRUE(waitFor([&] { return openDialog<ChooseBotSheet>() == nullptr; }));
  EXPECT_EQ(dialog->botRowName(), "工单提醒");
  // A different bot this time, to show that the row and the stored id both follow the new choice.
  EXPECT_EQ(config().bot.value("botId", ""), "390002");

  // "关 闭" keeps what was set.
  const app::BotForwardConfig kept = config();
  click(*dialog, "关 闭");
  EXPECT_EQ(openDialogCount(), 0);
  EXPECT_EQ(config(), kept);
}

TEST_F(BotForwardTest, StoppingNeedsNoChecks) {
  // On with no bot and no link is a state that switching on refuses; switching off must work from
  // it all the same.
  setConfig({nullptr, true, ""});
  auto* dialog = openForwardDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->toggleButton().get_label(), "停止转发");
  click(*dialog, "停止转发");
  EXPECT_FALSE(config().isForward);
  EXPECT_EQ(dialog->toggleButton().get_label(), "转 发");
  EXPECT_TRUE(toasts().empty());
}

TEST_F(BotForwardTest, SheetRefusalsAndFailures) {
  struct Case {
    const char* name;
    std::function<void()> script;
    // nullopt means that no toast at all may appear.
    std::optional<std::string> toast;
  };
  const std::vector<Case> cases = {
      {"refused with msg", [&] { forward_->refuse(0, "暂无可转发的机器人"); }, "暂无可转发的机器人"},
      {"refused without msg", [&] { forward_->refuse(-1, std::nullopt); }, std::nullopt},
      {"refused with an empty msg", [&] { forward_->refuse(0, ""); }, std::nullopt},
      {"HTTP 500", [&] { forward_->failHttp(); }, std::nullopt},
      {"not JSON", [&] { forward_->answerRaw("<html>bad gateway</html>"); }, std::nullopt},
      {"empty body", [&] { forward_->answerRaw(""); }, std::nullopt},
  };
  // Forwarding starts on, so the check at the end of each case can tell whether a failed load
  // switched it off.
  setConfig({chosenBot("390001", "日报小秘书"), true, kLink});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the previous case's script first, so that each case meets only its own failure.
    forward_->clearFailures();
    c.script();
    auto* dialog = openForwardDialog();
    ASSERT_NE(dialog, nullptr);
    auto* sheet = openLoadedSheet(*dialog);
    ASSERT_NE(sheet, nullptr);
    // Loading has ended by now, so empty means the sheet took no bots from the answer, not that it
    // is still waiting.
    EXPECT_TRUE(sheet->bots().empty());
    if (c.toast) {
      EXPECT_TRUE(waitFor([&] { return toasted(*c.toast); }));
    } else {
      // Gives a late toast time to appear before its absence is asserted.
      uitest::settle();
      // The streamed message is evaluated only when the check fails, so front() is never called on
      // an empty list.
      EXPECT_TRUE(toasts().empty()) << toasts().front();
    }
    // Nothing chosen: forwarding stays as it was.
    EXPECT_TRUE(config().isForward);
    closeAll();
    app::closeAllToasts();
  }
}

TEST_F(BotForwardTest, TheRailSlotAndTheConsoleOpenTheDialog) {
  bots::install();
  // The opener goes through this slot, which install() fills.
  ASSERT_TRUE(static_cast<bool>(app::botForwardDialogSlot().open));
  app::openBotForwardConfigDialog(&window_->window(), *container_);
  uitest::settle();
  EXPECT_NE(openDialog<BotForwardConfigDialog>(), nullptr);
  closeAll();

  bots_->setBots(standin::demoConsoleBots());
  bots::openMyBotsPage(*page_, *container_);
  uitest::settle();
  ASSERT_NE(openDialog<bots::MyBotsPage>(), nullptr);
  click(*openDialog<bots::MyBotsPage>(), "消息转发");
  // The console page has to close as the dialog opens: the count of 1 below shows that the dialog
  // took its place instead of lying over it.
  EXPECT_TRUE(waitFor([&] { return openDialog<bots::MyBotsPage>() == nullptr; }));
  EXPECT_NE(openDialog<BotForwardConfigDialog>(), nullptr);
  EXPECT_EQ(openDialogCount(), 1);
}

TEST_F(BotForwardTest, SignOutReturnsToOffWithNoBotAndNoLink) {
  setConfig({chosenBot("390001", "日报小秘书"), true, kLink});
  app::resetSessionProviders(*container_->get(app::sessionResetProvider));
  // A default config is the signed-out state; comparing whole objects covers the switch, the bot
  // and the link together.
  EXPECT_EQ(config(), app::BotForwardConfig{});
  EXPECT_TRUE(config().bot.is_null());
}

TEST_F(BotForwardTest, PicturesLightAndDark) {
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    // Set before the dialogs are built, so they take their colours from this palette. The loop
    // ends in dark, and TearDown returns to light.
    uitest::usePalette(mode);
    const std::string suffix = mode == ui::ChatThemeMode::light ? "_light" : "_dark";
    auto snap = [&](const std::string& name) {
      auto open = ui::openDialogs(*page_);
      ASSERT_FALSE(open.empty());
      // The last open dialog is the one on top, so the same helper pictures the sheet once it lies
      // over the dialog.
      Gtk::Widget& content = *open.back()->content();
      uitest::settle();
      uitest::writeSnapshot(content, "bots/" + name + suffix, kForwardBackdrop);
      const auto a = content.get_allocation();
      // Samples the middle of the width, 8 pixels from the top. A pixel that still equals the
      // backdrop would mean the content painted nothing there.
      EXPECT_NE(uitest::pixelAt(content, a.get_width() / 2, 8, kForwardBackdrop),
                kForwardBackdrop);
    };

    setConfig({});
    ASSERT_NE(openForwardDialog(), nullptr);
    snap("forward_off");
    closeAll();

    setConfig({chosenBot("300007", "智能助手"), true, kLink});
    auto* dialog = openForwardDialog();
    ASSERT_NE(dialog, nullptr);
    snap("forward_on");
    ASSERT_NE(openLoadedSheet(*dialog), nullptr);
    // The condition is never true, so this simply runs the loop for the full 300 ms before the
    // picture is taken.
    testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    snap("forward_sheet");
    closeAll();
  }
}

}  // namespace
