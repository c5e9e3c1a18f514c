#include "ui/emoji/emoji_panel_model.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
constexpr int kMaxRows = 1000;
constexpr double kHighlightSlack = 2;
}  // namespace

std::vector<EmojiCategory> buildEmojiPanel(const EmojiPickerState& picker) {
  std::vector<EmojiCategory> list;
  EmojiCategory recent{"最近使用", EmojiPickerCategory::recent, {}, 1};
  for (const std::string& e : picker.recent()) {
    if (recent.emojis.size() == kRecentCells) break;
    if (!isFlagEmoji(e)) recent.emojis.push_back(e);
  }
  recent.emojis.resize(kRecentCells);
  list.push_back(std::move(recent));
  bool first = true;
  for (const PickerCategory& c : picker.categories) {
    if (c.category == EmojiPickerCategory::recent || c.category == EmojiPickerCategory::flags ||
        c.emojis.empty()) {
      continue;
    }
    EmojiCategory entry{std::nullopt, c.category, c.emojis, std::nullopt};
    if (first) entry.title = "所有表情";
    first = false;
    list.push_back(std::move(entry));
  }
  return list;
}

int emojiRows(const EmojiCategory& c) {
  if (c.rows) return *c.rows;
  const int n = static_cast<int>(c.emojis.size());
  return std::clamp((n + kEmojiColumns - 1) / kEmojiColumns, 1, kMaxRows);
}

EmojiPanelLayout layoutEmojiPanel(const std::vector<EmojiCategory>& list, double width,
                                  double paddingTop) {
  EmojiPanelLayout layout;
  layout.cell = width / kEmojiColumns;
  layout.glyph = std::min(layout.cell, kMaxGlyphSize);
  double offset = paddingTop;
  for (const EmojiCategory& c : list) {
    EmojiCategoryLayout l;
    if (c.title) {
      l.headerTop = offset;
      offset += kEmojiHeaderHeight;
    }
    l.start = offset;
    l.rows = emojiRows(c);
    l.height = l.rows * layout.cell;
    offset += l.height;
    layout.categories.push_back(l);
  }
  layout.contentHeight = offset;
  return layout;
}

size_t highlightedCategory(const std::vector<double>& starts, double position) {
  size_t index = 0;
  for (size_t i = 0; i < starts.size(); ++i) {
    if (starts[i] > position + kHighlightSlack) break;
    index = i;
  }
  return index;
}

}  // namespace ui
