// HTML (a message, a bot board, a post) into the kit's document model.
//
//   ui::HtmlParseResult r = ui::parseHtml(html, ui::htmlConfig(dark));
//
// Drawn elements: p, div, br, h1-h6, ul/ol/li, blockquote, pre/code, table, hr, a,
// b/strong, i/em, u, s/strike/del, span and font colours, img, details/summary. Any other
// element shows its text; script, style and other non-content elements show nothing.
// Links keep only web, mail and app addresses (javascript: and the like become plain text).
#pragma once

#include <cstddef>
#include <string>

#include "ui/text/markdown_config.h"
#include "ui/text/rich_document.h"

namespace ui {

// The HTML renderer's look: base text size 14, heading sizes of the default style sheet,
// text white (dark) or black (light).
MarkdownConfig htmlConfig(bool dark);

// A longer text is refused (an error, no document): gumbo holds all of it in memory at
// several times its size.
inline constexpr std::size_t kMaxHtmlTextBytes = 4 * 1024 * 1024;

struct HtmlParseResult {
  bool ok = false;
  std::string error;
  RichDocument document;
};

HtmlParseResult parseHtml(const std::string& html, const MarkdownConfig& config);

// Whether a link address may be followed: http, https, ftp, mailto, tel and the app's own
// scheme; relative addresses and script schemes may not.
bool isSafeLinkAddress(const std::string& href);

}  // namespace ui
