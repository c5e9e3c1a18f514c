// The emoji data of the panel, generated at build time from Unicode's emoji-test.txt:
// one entry per picker category, its emojis separated by single spaces.
#pragma once

namespace ui {

// The picker's categories, in the picker's order.
enum class EmojiPickerCategory {
  recent,
  smileys,
  animals,
  foods,
  activities,
  travel,
  objects,
  symbols,
  flags
};

struct EmojiTableEntry {
  EmojiPickerCategory category;
  const char8_t* emojis;
};

extern const EmojiTableEntry kEmojiTable[];
extern const int kEmojiTableSize;

}  // namespace ui
