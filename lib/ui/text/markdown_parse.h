// Markdown (GitHub flavour: tables, strikethrough, autolinks) into the kit's document
// model, styled by a Markdown configuration.
//
//   ui::RichDocument doc = ui::parseMarkdown(text, ui::appMarkdownConfig(dark));
//
// Text nodes go through htmlTextNode (details blocks become sections, other HTML stays
// literal); images become ImageInline (MarkdownImageNode). Raw HTML never becomes markup.
#pragma once

#include <string>

#include "ui/text/markdown_config.h"
#include "ui/text/rich_document.h"

namespace ui {

RichDocument parseMarkdown(const std::string& markdown, const MarkdownConfig& config);

}  // namespace ui
