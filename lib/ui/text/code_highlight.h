// Syntax colours for code, by GtkSourceView 4's language definitions and style schemes of
// our own that carry the colours of the highlight.js themes a11y-light, atom-one-light and
// atom-one-dark.
//
//   std::string markup = ui::highlightedMarkup(code, "dart", ui::CodeTheme::a11yLight, style);
//
// An unknown language gives the theme's plain text colour. Main loop only.
#pragma once

#include <string>
#include <vector>

#include "ui/text/markdown_config.h"
#include "ui/text/text_style.h"

namespace ui {

struct HighlightSpan {
  size_t start;  // byte offsets into the code
  size_t end;
  Argb color;
  bool italic = false;
  bool bold = false;
  bool operator==(const HighlightSpan&) const = default;
};

// The theme's colours for text without a token class.
Argb codeForeground(CodeTheme theme);
Argb codeBackground(CodeTheme theme);
// The GtkSourceView style scheme id of a theme (installed on first use).
std::string codeSchemeId(CodeTheme theme);

// Coloured spans in order; text between them has the theme's foreground.
std::vector<HighlightSpan> highlightCode(const std::string& code, const std::string& language,
                                         CodeTheme theme);
// Pango markup of the whole code in `base` style with the spans' colours.
std::string highlightedMarkup(const std::string& code, const std::string& language, CodeTheme theme,
                              const TextStyle& base);

}  // namespace ui
