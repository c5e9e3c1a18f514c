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

// The preference that keeps the recent emojis, newest first.
inline constexpr const char* kRecentEmojisKey = "recentEmojis";
// How many recent emojis the picker keeps.
inline constexpr size_t kPickerRecentLimit = 28;

struct PickerCategory {
  EmojiPickerCategory category;
  std::vector<std::string> emojis;
};

struct EmojiPickerState {
  // recent first, then the table's categories in the picker's order.
  std::vector<PickerCategory> categories;
  std::function<void(EmojiPickerCategory, const std::string&)> onSelected;
  std::function<void()> onBackspace;

  // The table's categories and the recent emojis of the preferences store (none when the
  // store is not open).
  static EmojiPickerState load();
  // Runs onSelected and moves the emoji to the front of the recent ones (stored).
  void select(EmojiPickerCategory category, const std::string& emoji);
  void backspace();
  const std::vector<std::string>& recent() const;
};

// The generated table's categories, parsed once.
const std::vector<PickerCategory>& emojiTableCategories();

// An emoji of exactly two code points that are both regional indicators (U+1F1E6..U+1F1FF).
bool isFlagEmoji(const std::string& emoji);

}  // namespace ui
