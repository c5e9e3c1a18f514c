// Pictures of the three dialogs in both palettes for review, under the build's snapshots/
// folder (and /work/screenshots/bots/); each also checks that the dialog drew its surface.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "features/bots/views/create_bot_dialog.h"
#include "features/bots/views/developer_settings_page.h"
#include "features/bots/views/my_bots_page.h"
#include "tests/features/bots/bots_test_env.h"
#include "ui/theme/theme_mode.h"

namespace {

constexpr ui::Argb kBotsBackdrop = 0xFF808080;
constexpr const char* kBotsReviewFolder = "/work/screenshots/bots";

class BotsSnapshotTest : public botstest::BotsEnv {
 protected:
  // The palette outlives a single test, so it goes back to light here, or later tests would run in
  // the dark one.
  void TearDown() override {
    if (testsupport::haveDisplay()) uitest::usePalette(ui::ChatThemeMode::light);
    BotsEnv::TearDown();
  }
  void snap(const std::string& name) {
    auto open = ui::openDialogs(*page_);
    ASSERT_FALSE(open.empty());
    Gtk::Widget& content = *open.back()->content();
    uitest::settle();
    const std::string path = uitest::writeSnapshot(content, "bots/" + name, kBotsBackdrop);
    const auto a = content.get_allocation();
    // Samples the middle of the width, 8 pixels from the top. A dialog that drew no surface would
    // leave the backdrop grey 0xFF808080 there.
    EXPECT_NE(uitest::pixelAt(content, a.get_width() / 2, 8, kBotsBackdrop), kBotsBackdrop)
        << name;
    // The extra copy is best effort: a folder that can't be made skips it, and a failed copy is
    // not reported, so neither fails the test.
    if (g_mkdir_with_parents(kBotsReviewFolder, 0755) == 0) {
      GFile* from = g_file_new_for_path(path.c_str());
      GFile* to =
          g_file_new_for_path((std::string(kBotsReviewFolder) + "/" + name + ".png").c_str());
      g_file_copy(from, to, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, nullptr);
      g_object_unref(from);
      g_object_unref(to);
    }
  }
  void closeAll() {
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
  }
};

TEST_F(BotsSnapshotTest, EachDialogLightAndDark) {
  bots_->setBots(standin::demoConsoleBots());
  bots_->setEvents("390001", {{"messageReceiveNormal", 1}, {"groupJoin", 1}, {"botSetting", 1}});
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const std::string suffix = mode == ui::ChatThemeMode::light ? "_light" : "_dark";

    bots::openMyBotsPage(*page_, *container_);
    auto* console = openDialog<bots::MyBotsPage>();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(waitFor([&] { return console->list().rowCount() == 3; }));
    // The predicate is never true, so this simply runs the main loop for 300 ms after the three
    // rows exist.
    testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    snap("my_bots" + suffix);
    closeAll();

    bots::openCreateBotDialog(*page_, *container_);
    auto* create = openDialog<bots::CreateBotDialog>();
    ASSERT_NE(create, nullptr);
    create->nameField().set_text("日报小秘书");
    snap("create_bot" + suffix);
    closeAll();

    nlohmann::json paused = standin::demoConsoleBots()[1];
    bots::openBotDeveloperSettings(*page_, standin::demoConsoleBots()[0]);
    auto* settings = openDialog<bots::BotDeveloperSettingsPage>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(waitFor([&] { return !settings->eventsLoading(); }));
    snap("developer_settings" + suffix);
    // Its lower half: the linked pages and the event switches.
    auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(uitest::findWidget(
        *settings, [](Gtk::Widget& w) { return dynamic_cast<Gtk::ScrolledWindow*>(&w) != nullptr; }));
    ASSERT_NE(scroller, nullptr);
    auto adjustment = scroller->get_vadjustment();
    // GTK clamps the value to upper minus the page size, so asking for upper lands exactly on the
    // bottom: with upper 1200 and a page of 700 it becomes 500.
    adjustment->set_value(adjustment->get_upper());
    snap("developer_settings_events" + suffix);
    closeAll();
    // The same page again for the second demo bot; closeAll() ran first, so openDialog() can't
    // pick up the previous settings page.
    bots::openBotDeveloperSettings(*page_, paused);
    settings = openDialog<bots::BotDeveloperSettingsPage>();
    ASSERT_TRUE(waitFor([&] { return !settings->eventsLoading(); }));
    snap("developer_settings_paused" + suffix);
    closeAll();
  }
}

}  // namespace
