/*
 * Checks that me::toggleDarkMode swaps the chat theme between light and dark and that the choice
 * reaches the preferences file. The fixture installs a store on a temporary file as the
 * process-wide one, and each test makes its container only afterwards, so the theme starts from
 * that store. A press must then show in both the notifier's state and the stored index.
 */
#include "features/me/theme_toggle.h"

#include <gtest/gtest.h>

#include "core/async/launch.h"
#include "core/prefs/preferences.h"
#include "core/state/container.h"
#include "tests/support/loop.h"
#include "ui/theme/theme_mode.h"

namespace {

using ui::ChatThemeMode;

class ThemeToggleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs_ = core::blockOn(core::Preferences::open(dir_.file("preferences.json")));
    core::setPreferencesStore(prefs_);
  }
  // The flush finishes pending writes while the temporary folder still exists. The palette is
  // shared by the whole process and the first test ends on dark after three presses, so light is
  // put back.
  void TearDown() override {
    core::blockOn(prefs_->flush());
    core::setPreferencesStore(nullptr);
    ui::applyPalette(ChatThemeMode::light);
  }
  testsupport::TempDir dir_;
  std::shared_ptr<core::Preferences> prefs_;
};

TEST_F(ThemeToggleTest, SwitchesBetweenLightAndDarkAndStoresTheIndex) {
  core::Container container;
  auto theme = container.get(ui::themeModeProvider);
  ASSERT_EQ(theme->state(), ChatThemeMode::light);
  std::vector<ChatThemeMode> heard;
  auto sub = theme->listen([&](ChatThemeMode m) { heard.push_back(m); });
  me::toggleDarkMode(container);
  EXPECT_EQ(theme->state(), ChatThemeMode::dark);
  EXPECT_EQ(ui::readDarkModePreference(*prefs_), 1);
  EXPECT_EQ(ui::resolveThemeMode(container), ui::ToolkitThemeMode::dark);
  EXPECT_EQ(ui::palette(), ui::darkPalette());
  me::toggleDarkMode(container);
  EXPECT_EQ(theme->state(), ChatThemeMode::light);
  EXPECT_EQ(ui::readDarkModePreference(*prefs_), 0);
  EXPECT_EQ(heard, (std::vector<ChatThemeMode>{ChatThemeMode::dark, ChatThemeMode::light}));

  // The written file, as the next start reads it.
  me::toggleDarkMode(container);
  core::blockOn(prefs_->flush());
  auto reopened = core::blockOn(core::Preferences::open(prefs_->path()));
  EXPECT_EQ(ui::readDarkModePreference(*reopened), 1);
}

TEST_F(ThemeToggleTest, OnePressLeavesFollowTheSystemForDark) {
  // Stored before the theme is first read, so that 2 gives system; the two presses then go to 1
  // (dark) and to light, not back to 2.
  prefs_->setInt(ui::kDarkModeKey, 2);
  core::Container container;
  auto theme = container.get(ui::themeModeProvider);
  ASSERT_EQ(theme->state(), ChatThemeMode::system);
  me::toggleDarkMode(container);
  EXPECT_EQ(theme->state(), ChatThemeMode::dark);
  EXPECT_EQ(ui::readDarkModePreference(*prefs_), 1);
  me::toggleDarkMode(container);
  EXPECT_EQ(theme->state(), ChatThemeMode::light);
}

}  // namespace
