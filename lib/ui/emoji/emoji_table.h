// The emoji data of the panel, generated at build time from Unicode's emoji-test.txt:
// one entry per picker category, its emojis separated by single spaces, their names by "|",
// and per emoji a "1" when it has skin-tone variants (else "0").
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
  const char* names;
  const char* skinTones;
};

extern const EmojiTableEntry kEmojiTable[];
extern const int kEmojiTableSize;

}  // namespace ui
