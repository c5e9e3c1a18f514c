// The chat's Markdown text nodes: plain text as usual, a raw HTML details block as a
// collapsible section, any other HTML literally.
//
//   std::vector<ui::Inline> spans = ui::htmlTextNode("<details><summary>More</summary>x</details>",
//                                                    style);   // one DetailsInline
#pragma once

#include <string>
#include <vector>

#include "ui/text/rich_document.h"

namespace ui {

// parseDetailsBlock: one DetailsInline for the first top-level details element of a text
// that holds "<details>...</details>" (title from its first summary, "详情" without one;
// body the element's remaining text, trimmed); otherwise one run of the whole text, tags
// included. Text outside the details element is not shown.
std::vector<Inline> parseDetailsBlock(const std::string& text, const TextStyle& style);

// HtmlTextNode: the spans of one Markdown text node in `style`: a plain run when the text
// holds no tag, else parseDetailsBlock.
std::vector<Inline> htmlTextNode(const std::string& text, const TextStyle& style);

inline constexpr const char* kDefaultDetailsTitle = "详情";

}  // namespace ui
