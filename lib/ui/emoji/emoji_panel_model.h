// The emoji panel's category list and layout, without GTK.
//
//   std::vector<ui::EmojiCategory> list = ui::buildEmojiPanel(picker);
//   ui::EmojiPanelLayout layout = ui::layoutEmojiPanel(list, width, paddingTop);
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/emoji/emoji_picker.h"

namespace ui {

inline constexpr int kEmojiColumns = 10;
inline constexpr size_t kRecentCells = 10;
inline constexpr double kEmojiHeaderHeight = 20;
inline constexpr double kMaxGlyphSize = 28;

struct EmojiCategory {
  std::optional<std::string> title;
  EmojiPickerCategory category;
  std::vector<std::string> emojis;  // "" is an empty cell
  std::optional<int> rows;
};

// The recent row ("最近使用", no flags, at most 10, padded to 10, one fixed row), then every
// other non-empty category but flags, the first titled "所有表情". Never fails.
std::vector<EmojiCategory> buildEmojiPanel(const EmojiPickerState& picker);

struct EmojiCategoryLayout {
  double headerTop = 0;  // valid when the category has a title
  double start = 0;      // the grid's top: the category's start offset
  int rows = 1;
  double height = 0;  // rows * cell
};

struct EmojiPanelLayout {
  double cell = 0;
  double glyph = 0;
  double contentHeight = 0;
  std::vector<EmojiCategoryLayout> categories;
};

int emojiRows(const EmojiCategory& c);
EmojiPanelLayout layoutEmojiPanel(const std::vector<EmojiCategory>& list, double width,
                                  double paddingTop);

// The tab to highlight at a scroll position: the last category whose start is at most
// position + 2 (0 when even the first starts later).
size_t highlightedCategory(const std::vector<double>& starts, double position);

}  // namespace ui
