// The emoji picker's state as the panel uses it: the categories with their emojis (from the
// generated table), the recent emojis (kept in the preferences), and the actions for a
// chosen emoji and for backspace.
//
//   ui::EmojiPickerState picker = ui::EmojiPickerState::load();
//   picker.onSelected = [&](ui::EmojiPickerCategory, const std::string& e) { insert(e); };
//   picker.select(ui::EmojiPickerCategory::smileys, "😀");   // also records it as recent
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/emoji/emoji_table.h"

namespace ui {

// The preference that keeps the recent emojis, newest first, as JSON text:
// [{"emoji":{"emoji":"😀","name":"grinning face","hasSkinTone":false},"counter":1}, ...]
inline constexpr const char* kRecentEmojisKey = "recent";
// How many recent emojis the picker keeps.
inline constexpr size_t kPickerRecentLimit = 10;

struct EmojiInfo {
  std::string emoji;
  std::string name;
  bool hasSkinTone = false;
  bool operator==(const EmojiInfo&) const = default;
};

struct RecentEmoji {
  EmojiInfo emoji;
  int counter = 1;
  bool operator==(const RecentEmoji&) const = default;
};

// The stored list; text that is no such list, and entries without an emoji, give nothing.
std::vector<RecentEmoji> parseRecentEmojis(const std::string& json);
std::string recentEmojisJson(const std::vector<RecentEmoji>& recent);
// The table's name and skin-tone flag of an emoji (an emoji not in the table: its text only).
EmojiInfo emojiInfo(const std::string& emoji);

struct PickerCategory {
  EmojiPickerCategory category;
  std::vector<std::string> emojis;
};

struct EmojiPickerState {
  // recent first, then the table's categories in the picker's order.
  std::vector<PickerCategory> categories;
  // The stored entries behind the recent category, newest first.
  std::vector<RecentEmoji> recentEntries;
  std::function<void(EmojiPickerCategory, const std::string&)> onSelected;
  std::function<void()> onBackspace;

  // The table's categories and the recent emojis of the preferences store (none when the
  // store is not open).
  static EmojiPickerState load();
  // Runs onSelected, then puts the emoji first among the recent ones with counter 1 (any
  // entry of it removed, cut to the limit) and stores the list.
  void select(EmojiPickerCategory category, const std::string& emoji);
  void backspace();
  const std::vector<std::string>& recent() const;
};

// The generated table's categories, parsed once.
const std::vector<PickerCategory>& emojiTableCategories();

// An emoji of exactly two code points that are both regional indicators (U+1F1E6..U+1F1FF).
bool isFlagEmoji(const std::string& emoji);

}  // namespace ui
