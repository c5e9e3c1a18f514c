#include "ui/emoji/emoji_picker.h"

#include <glib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "core/prefs/preferences.h"
#include "core/text/json_text.h"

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

namespace {

std::vector<std::string> splitEmojiTableField(const std::string& all, char separator) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at <= all.size()) {
    size_t end = all.find(separator, at);
    if (end == std::string::npos) end = all.size();
    out.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

const std::unordered_map<std::string, EmojiInfo>& emojiInfoIndex() {
  static const std::unordered_map<std::string, EmojiInfo> index = [] {
    std::unordered_map<std::string, EmojiInfo> out;
    for (int i = 0; i < kEmojiTableSize; ++i) {
      const auto emojis =
          splitEmojiTableField(reinterpret_cast<const char*>(kEmojiTable[i].emojis), ' ');
      const auto names = splitEmojiTableField(kEmojiTable[i].names, '|');
      const std::string tones = kEmojiTable[i].skinTones;
      for (size_t n = 0; n < emojis.size(); ++n) {
        if (emojis[n].empty()) continue;
        out[emojis[n]] = EmojiInfo{emojis[n], n < names.size() ? names[n] : std::string(),
                                   n < tones.size() && tones[n] == '1'};
      }
    }
    return out;
  }();
  return index;
}

std::vector<std::string> emojisOfRecent(const std::vector<RecentEmoji>& recent) {
  std::vector<std::string> out;
  for (const RecentEmoji& r : recent) out.push_back(r.emoji.emoji);
  return out;
}

}  // namespace

EmojiInfo emojiInfo(const std::string& emoji) {
  const auto& index = emojiInfoIndex();
  auto it = index.find(emoji);
  return it != index.end() ? it->second : EmojiInfo{emoji, "", false};
}

std::vector<RecentEmoji> parseRecentEmojis(const std::string& json) {
  std::vector<RecentEmoji> out;
  const auto list = core::parseJson(json);
  if (!list.is_array()) return out;
  for (const auto& entry : list) {
    if (!entry.is_object() || !entry.contains("emoji") || !entry["emoji"].is_object()) continue;
    const auto& e = entry["emoji"];
    if (!e.contains("emoji") || !e["emoji"].is_string()) continue;
    RecentEmoji r;
    r.emoji.emoji = e["emoji"].get<std::string>();
    if (r.emoji.emoji.empty()) continue;
    if (e.contains("name") && e["name"].is_string()) r.emoji.name = e["name"].get<std::string>();
    if (e.contains("hasSkinTone") && e["hasSkinTone"].is_boolean()) {
      r.emoji.hasSkinTone = e["hasSkinTone"].get<bool>();
    }
    if (entry.contains("counter") && entry["counter"].is_number_integer()) {
      r.counter = entry["counter"].get<int>();
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::string recentEmojisJson(const std::vector<RecentEmoji>& recent) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const RecentEmoji& r : recent) {
    nlohmann::ordered_json emoji;
    emoji["emoji"] = r.emoji.emoji;
    emoji["name"] = r.emoji.name;
    emoji["hasSkinTone"] = r.emoji.hasSkinTone;
    nlohmann::ordered_json entry;
    entry["emoji"] = std::move(emoji);
    entry["counter"] = r.counter;
    list.push_back(std::move(entry));
  }
  return list.dump();
}

EmojiPickerState EmojiPickerState::load() {
  EmojiPickerState s;
  if (auto store = core::preferencesStore()) {
    s.recentEntries = parseRecentEmojis(store->getString(kRecentEmojisKey).value_or(""));
    if (s.recentEntries.size() > kPickerRecentLimit) s.recentEntries.resize(kPickerRecentLimit);
  }
  s.categories.push_back(
      PickerCategory{EmojiPickerCategory::recent, emojisOfRecent(s.recentEntries)});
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
  std::erase_if(recentEntries, [&](const RecentEmoji& r) { return r.emoji.emoji == emoji; });
  recentEntries.insert(recentEntries.begin(), RecentEmoji{emojiInfo(emoji), 1});
  if (recentEntries.size() > kPickerRecentLimit) recentEntries.resize(kPickerRecentLimit);
  for (PickerCategory& c : categories) {
    if (c.category == EmojiPickerCategory::recent) c.emojis = emojisOfRecent(recentEntries);
  }
  if (auto store = core::preferencesStore()) {
    store->setString(kRecentEmojisKey, recentEmojisJson(recentEntries));
  }
}

void EmojiPickerState::backspace() {
  if (onBackspace) onBackspace();
}

}  // namespace ui
