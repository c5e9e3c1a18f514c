// The Markdown configuration shared by every Markdown surface of the app: an ordered list
// of per-tag entries of which, for each tag, the last one counts.
//
//   ui::MarkdownConfig config = ui::appMarkdownConfig(dark);
//   const ui::TagConfig& h1 = config.get("h1");    // size 22, weight 700 in both brightnesses
//
// In dark mode the renderer's own dark defaults come first, so tags the app does not
// configure (rule, quote, inline code) take their dark look.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/text/text_style.h"

namespace ui {

enum class CodeTheme { a11yLight, atomOneLight, atomOneDark };

struct TagConfig {
  std::string tag{};
  TextStyle style{};
  // Boxes (code blocks, quotes): fill, padding (left, top, right, bottom), corners, margins.
  std::optional<Argb> fill{};
  double padLeft = 0, padTop = 0, padRight = 0, padBottom = 0;
  double radius = 0;
  double marginTop = 0, marginBottom = 0;
  // Quotes: the side bar. Rules: the line.
  std::optional<Argb> bar{};
  double barWidth = 0;
  // Tables: cell padding.
  double cellPadH = 0, cellPadV = 0;
  // Code blocks.
  std::optional<CodeTheme> theme{};
  std::string defaultLanguage{};
};

struct MarkdownConfig {
  bool dark = false;
  Argb textColor = 0xFF000000;
  double blockMargin = 0;  // above and below each block
  std::vector<TagConfig> entries{};

  // The last entry for `tag`; an empty entry (named `tag`) when there is none.
  const TagConfig& get(const std::string& tag) const;
};

// The renderer's defaults of one brightness, before the app's entries.
MarkdownConfig rendererDefaults(bool dark);
// appMarkdownConfig: the app's entries on top of the renderer's defaults.
MarkdownConfig appMarkdownConfig(bool dark);
// The simpler renderer of MarkdownView: default style sheet, atom-one code colours.
MarkdownConfig simpleMarkdownConfig(bool dark);

}  // namespace ui
