// Pango markup for the kit's text runs.
#pragma once

#include <string>

#include "ui/text/text_style.h"

namespace ui {

// `text` escaped for markup.
std::string escapeMarkup(const std::string& text);
// "<span ...>escaped text</span>"; no span when the style sets nothing.
std::string styledMarkup(const std::string& text, const TextStyle& style);
// Markup `inner` (already markup) inside a span of `style`.
std::string wrapMarkup(const std::string& inner, const TextStyle& style);
// A link run: the styled text inside <a href="...">.
std::string linkMarkup(const std::string& text, const std::string& href, const TextStyle& style);

}  // namespace ui
