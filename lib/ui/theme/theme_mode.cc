#include "ui/theme/theme_mode.h"

#include "core/prefs/preferences.h"
#include "core/prefs/shared_store.h"
#include "core/state/container.h"

namespace ui {

namespace {

constexpr const char* kDisposeReason = "theme mode disposed";

std::optional<ChatThemeMode> modeOfIndex(std::int64_t index) {
  switch (index) {
    case 0:
      return ChatThemeMode::light;
    case 1:
      return ChatThemeMode::dark;
    case 2:
      return ChatThemeMode::system;
    default:
      return std::nullopt;
  }
}

}  // namespace

ThemeModeNotifier::ThemeModeNotifier() : Notifier(ChatThemeMode::light, kDisposeReason) {}

core::Task<void> ThemeModeNotifier::loadThemeMode() {
  store_ = co_await core::awaitPreferencesStore();
  const std::int64_t stored = readDarkModePreference(*store_).value_or(0);
  if (auto mode = modeOfIndex(stored)) setState(*mode);
}

void ThemeModeNotifier::setMode(ChatThemeMode mode) {
  setState(mode);
  if (store_) store_->setInt(kDarkModeKey, static_cast<std::int64_t>(mode));
}

std::optional<std::int64_t> readDarkModePreference(const core::Preferences& store) {
  return store.getInt(kDarkModeKey);
}

const core::Provider<ThemeModeNotifier> themeModeProvider{
    "themeModeProvider", [](core::Container&) {
      auto notifier = core::makeHolder<ThemeModeNotifier>();
      // With the store already open this finishes before get() returns, so the first
      // build already sees the stored mode.
      notifier->startLoad();
      return notifier;
    }};

ToolkitThemeMode resolveThemeMode(core::Container& container) {
  const ChatThemeMode mode = container.get(themeModeProvider)->state();
  applyPalette(mode);
  switch (mode) {
    case ChatThemeMode::dark:
      return ToolkitThemeMode::dark;
    case ChatThemeMode::system:
      return ToolkitThemeMode::system;
    default:
      return ToolkitThemeMode::light;
  }
}

}  // namespace ui
