#include "ui/emoji/emoji_picker.h"

#include <glib.h>

#include <algorithm>

#include "core/prefs/preferences.h"

namespace ui {

namespace {
constexpr gunichar kRegionalIndicatorFirst = 0x1F1E6;
constexpr gunichar kRegionalIndicatorLast = 0x1F1FF;
}  // namespace

bool isFlagEmoji(const std::string& emoji) {
  if (!g_utf8_validate(emoji.c_str(), static_cast<gssize>(emoji.size()), nullptr)) return false;
  if (g_utf8_strlen(emoji.c_str(), static_cast<gssize>(emoji.size())) != 2) return false;
  const char* p = emoji.c_str();
  for (int i = 0; i < 2; ++i, p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (c < kRegionalIndicatorFirst || c > kRegionalIndicatorLast) return false;
  }
  return true;
}

const std::vector<PickerCategory>& emojiTableCategories() {
  static const std::vector<PickerCategory> categories = [] {
    std::vector<PickerCategory> out;
    for (int i = 0; i < kEmojiTableSize; ++i) {
      PickerCategory c{kEmojiTable[i].category, {}};
      const std::string all(reinterpret_cast<const char*>(kEmojiTable[i].emojis));
      size_t at = 0;
      while (at < all.size()) {
        size_t end = all.find(' ', at);
        if (end == std::string::npos) end = all.size();
        if (end > at) c.emojis.push_back(all.substr(at, end - at));
        at = end + 1;
      }
      out.push_back(std::move(c));
    }
    return out;
  }();
  return categories;
}

EmojiPickerState EmojiPickerState::load() {
  EmojiPickerState s;
  PickerCategory recent{EmojiPickerCategory::recent, {}};
  if (auto store = core::preferencesStore()) {
    recent.emojis = store->getStringList(kRecentEmojisKey).value_or(std::vector<std::string>{});
  }
  s.categories.push_back(std::move(recent));
  const auto& table = emojiTableCategories();
  s.categories.insert(s.categories.end(), table.begin(), table.end());
  return s;
}

const std::vector<std::string>& EmojiPickerState::recent() const {
  static const std::vector<std::string> none;
  for (const PickerCategory& c : categories) {
    if (c.category == EmojiPickerCategory::recent) return c.emojis;
  }
  return none;
}

void EmojiPickerState::select(EmojiPickerCategory category, const std::string& emoji) {
  if (onSelected) onSelected(category, emoji);
  for (PickerCategory& c : categories) {
    if (c.category != EmojiPickerCategory::recent) continue;
    std::erase(c.emojis, emoji);
    c.emojis.insert(c.emojis.begin(), emoji);
    if (c.emojis.size() > kPickerRecentLimit) c.emojis.resize(kPickerRecentLimit);
    if (auto store = core::preferencesStore()) store->setStringList(kRecentEmojisKey, c.emojis);
  }
}

void EmojiPickerState::backspace() {
  if (onBackspace) onBackspace();
}

}  // namespace ui
