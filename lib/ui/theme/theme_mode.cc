#include "ui/theme/theme_mode.h"

#include "core/prefs/preferences.h"
#include "core/state/container.h"

namespace ui {

namespace {

constexpr const char* kDisposeReason = "theme mode disposed";

// The preferences store of the process; opened here when start-up has not done it (a
// view built on its own, as in a preview).
core::Task<std::shared_ptr<core::Preferences>> awaitPreferencesStore() {
  if (auto store = core::preferencesStore()) co_return store;
  std::string path = core::Preferences::defaultPath();
  auto store = co_await core::Preferences::open(std::move(path));
  if (!core::preferencesStore()) core::setPreferencesStore(store);
  co_return core::preferencesStore();
}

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
  store_ = co_await awaitPreferencesStore();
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
