// The emoji the expression panel offers: the table's, less those the colour emoji font
// cannot draw. The emoji picker plugin works the set out; it is asked once per run.
//
//   if (!composer::emojiCoverageKnown()) co_await composer::loadEmojiCoverage();
//   ui::EmojiPickerState picker = composer::expressionPickerState();
//
// Main loop only.
#pragma once

#include <string>
#include <vector>

#include "core/async/task.h"
#include "ui/emoji/emoji_picker.h"

namespace composer {

inline constexpr char kEmojiPickerChannel[] = "emoji_picker";
inline constexpr char kDisplayableEmojisMethod[] = "displayableEmojis";

// The plugin answered, or cannot (then every emoji is offered).
bool emojiCoverageKnown();
// Asks the plugin about every emoji of the table; the answer is kept for the run. A
// failing plugin is logged and leaves every emoji in.
core::Task<void> loadEmojiCoverage();
// Whether the font covers `emoji` (true while the answer is not known).
bool emojiDisplayable(const std::string& emoji);
// The picker's data with only the emoji the font covers (recent ones too).
ui::EmojiPickerState expressionPickerState();
// Forgets the answer (tests with another font set-up).
void resetEmojiCoverage();

}  // namespace composer
