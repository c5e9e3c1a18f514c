/*
 * Checks how the stored dark mode preference turns into a theme mode, an active palette and GTK
 * colours on real widgets. The fixture opens a preferences store in a temporary directory and
 * publishes it globally, so a container created in a test finds it without being handed it. The
 * store and the palette outlive a single container, which is why teardown resets both. The
 * stylesheet test sets the palette directly, refreshes the CSS and drains the main loop before it
 * reads colours back.
 */
#include "ui/theme/theme_mode.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>

#include "core/async/launch.h"
#include "core/prefs/preferences.h"
#include "core/state/container.h"
#include "tests/support/loop.h"
#include "ui/theme/theme_css.h"

namespace {

using ui::ChatThemeMode;

class ThemeModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prefs_ = core::blockOn(core::Preferences::open(dir_.file("preferences.json")));
    core::setPreferencesStore(prefs_);
  }
  void TearDown() override {
    core::blockOn(prefs_->flush());
    core::setPreferencesStore(nullptr);
    // The palette is global to the process, so a test that ends in dark would otherwise leak into
    // the next one.
    ui::applyPalette(ChatThemeMode::light);
  }
  // Members are destroyed in reverse order, so the fixture lets go of the store before the
  // directory goes away.
  testsupport::TempDir dir_;
  std::shared_ptr<core::Preferences> prefs_;
};

TEST_F(ThemeModeTest, StoredIndexSelectsTheMode) {
  // Indices 0 to 2 name a mode; a missing key, 3 and -1 all fall back to light.
  const struct {
    std::optional<std::int64_t> stored;
    ChatThemeMode mode;
    ui::ToolkitThemeMode toolkit;
  } cases[] = {
      {std::nullopt, ChatThemeMode::light, ui::ToolkitThemeMode::light},
      {0, ChatThemeMode::light, ui::ToolkitThemeMode::light},
      {1, ChatThemeMode::dark, ui::ToolkitThemeMode::dark},
      {2, ChatThemeMode::system, ui::ToolkitThemeMode::system},
      {3, ChatThemeMode::light, ui::ToolkitThemeMode::light},
      {-1, ChatThemeMode::light, ui::ToolkitThemeMode::light},
  };
  for (const auto& c : cases) {
    if (c.stored) {
      prefs_->setInt(ui::kDarkModeKey, *c.stored);
    } else {
      prefs_->remove(ui::kDarkModeKey);
    }
    // A new container per case makes the provider build its state again instead of returning the
    // mode from the previous case.
    core::Container container;
    // The store is open, so the first read already has the stored mode.
    EXPECT_EQ(container.get(ui::themeModeProvider)->state(), c.mode);
    EXPECT_EQ(ui::resolveThemeMode(container), c.toolkit);
    // Stored 2 gives system mode, yet the palette expected here is the light one; only dark
    // selects the dark palette.
    EXPECT_EQ(ui::palette(),
              c.mode == ChatThemeMode::dark ? ui::darkPalette() : ui::lightPalette());
  }
  // Not an int: light, even when it reads like one.
  prefs_->setString(ui::kDarkModeKey, "1");
  EXPECT_EQ(core::Container().get(ui::themeModeProvider)->state(), ChatThemeMode::light);
  prefs_->setDouble(ui::kDarkModeKey, 1.0);
  EXPECT_EQ(core::Container().get(ui::themeModeProvider)->state(), ChatThemeMode::light);
}

TEST_F(ThemeModeTest, SetModeStoresTheIndexAndNotifies) {
  core::Container container;
  auto notifier = container.get(ui::themeModeProvider);
  std::vector<ChatThemeMode> heard;
  auto sub = notifier->listen([&](ChatThemeMode m) { heard.push_back(m); });
  notifier->setMode(ChatThemeMode::dark);
  notifier->setMode(ChatThemeMode::system);
  // Exactly two entries also shows that listening does not replay the current mode.
  EXPECT_EQ(heard, (std::vector<ChatThemeMode>{ChatThemeMode::dark, ChatThemeMode::system}));
  EXPECT_EQ(ui::readDarkModePreference(*prefs_), 2);
  EXPECT_EQ(notifier->store(), prefs_);
}

TEST_F(ThemeModeTest, StylesheetFollowsThePalette) {
  ASSERT_TRUE(testsupport::haveDisplay());
  // The rule ignores its palette argument and names a colour instead, so its text stays the same
  // when the palette changes.
  ui::addThemeCss("test-label", [](const ui::AppPalette&) {
    return ".theme-test-label { color: @textPrimary; }";
  });
  GtkWidget* window = gtk_offscreen_window_new();
  GtkWidget* label = gtk_label_new("栎桥");
  gtk_style_context_add_class(gtk_widget_get_style_context(label), "theme-test-label");
  gtk_container_add(GTK_CONTAINER(window), label);
  gtk_widget_show_all(window);
  int refreshed = 0;
  auto sub = ui::onThemeCssRefreshed([&] { ++refreshed; });

  auto colorOf = [&] {
    GdkRGBA c;
    GtkStyleContext* ctx = gtk_widget_get_style_context(label);
    gtk_style_context_get_color(ctx, gtk_style_context_get_state(ctx), &c);
    return c;
  };
  auto lookup = [&](const char* name) {
    GdkRGBA c{};
    EXPECT_TRUE(gtk_style_context_lookup_color(gtk_widget_get_style_context(label), name, &c));
    return c;
  };

  ui::applyPalette(ChatThemeMode::light);
  ui::refreshThemeCss();
  testsupport::drainLoop();
  // The tolerance is below one byte step, 1/255 or about 0.0039, so a neighbouring value such as
  // 0x12 fails.
  EXPECT_NEAR(colorOf().red, 0x11 / 255.0, 1e-3);  // textPrimary light 0xFF111827
  EXPECT_NEAR(lookup("mutedForeground").alpha, 0x8A / 255.0, 1e-3);

  ui::applyPalette(ChatThemeMode::dark);
  ui::refreshThemeCss();
  testsupport::drainLoop();
  // Outside the application root there is no colour transition: the new value is there.
  EXPECT_NEAR(colorOf().red, 0xF9 / 255.0, 1e-3);
  EXPECT_NEAR(lookup("primary").blue, 0xFA / 255.0, 1e-3);  // primary dark 0xFFA78BFA
  EXPECT_EQ(refreshed, 2);

  // A part that arrives after the stylesheet was loaded applies without another refresh.
  GtkWidget* late = gtk_label_new("晚");
  gtk_style_context_add_class(gtk_widget_get_style_context(late), "theme-test-late");
  // The window held the only reference to the label, so colorOf and lookup must not be called from
  // here on.
  gtk_container_remove(GTK_CONTAINER(window), label);
  gtk_container_add(GTK_CONTAINER(window), late);
  gtk_widget_show(late);
  ui::addThemeCss("test-late",
                  [](const ui::AppPalette&) { return ".theme-test-late { color: @danger; }"; });
  testsupport::drainLoop();
  GdkRGBA c;
  GtkStyleContext* ctx = gtk_widget_get_style_context(late);
  gtk_style_context_get_color(ctx, gtk_style_context_get_state(ctx), &c);
  EXPECT_NEAR(c.red, 0xEF / 255.0, 1e-3);
  EXPECT_EQ(refreshed, 2);

  const std::string css = ui::themeCssText();
  // The trailing space stops a slot name from matching a longer one that starts with it.
  for (const auto& slot : ui::paletteSlots()) {
    EXPECT_NE(css.find(std::string("@define-color ") + slot.name + " "), std::string::npos)
        << slot.name;
  }
  gtk_widget_destroy(window);
}

}  // namespace
