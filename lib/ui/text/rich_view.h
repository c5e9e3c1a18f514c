// Builds widgets for a RichDocument: labels for text (Pango markup, links), highlighted
// code blocks in CodeBlockWrapper, tables in MarkdownTableWrapper, quotes, lists, rules,
// images through the image hook and collapsible sections.
//
//   ui::RichRenderContext ctx{.config = ui::appMarkdownConfig(dark)};
//   ctx.onLink = [](const ui::TextRun& link) { ui::openLinkHook(link.link); };
//   Gtk::Widget* w = ui::buildRichDocument(doc, ctx);   // managed, not yet shown
#pragma once

#include <functional>
#include <string>

#include "ui/text/markdown_config.h"
#include "ui/text/rich_document.h"

namespace Gtk {
class Widget;
class Label;
}  // namespace Gtk

namespace ui {

// Makes the widget of an image (MarkdownImage for Markdown, the HTML factory's image rule
// for HTML); null: nothing is shown.
using ImageBuilder = std::function<Gtk::Widget*(const ImageInline&)>;

// Code block content: the highlighted text of `code` in `language`.
struct RichRenderContext {
  MarkdownConfig config{};
  std::function<void(const TextRun& link)> onLink{};
  ImageBuilder image{};
  bool selectable = false;
  // Wrap each code block in CodeBlockWrapper (hover copy button).
  bool codeWrapper = true;
  // Wrap each table in MarkdownTableWrapper.
  bool tableWrapper = true;
};

Gtk::Widget* buildRichDocument(const RichDocument& doc, const RichRenderContext& ctx);
// One top-level block of a document as buildRichDocument shows it (margins included), for
// views that build a long document block by block; null when the block shows nothing.
Gtk::Widget* buildRichDocumentBlock(const Block& block, const RichRenderContext& ctx);
// A guess of the height block `block` takes at `width`, before it is built.
int estimateRichBlockHeight(const Block& block, const MarkdownConfig& config, int width);
Gtk::Widget* buildRichBlocks(const Blocks& blocks, const RichRenderContext& ctx,
                             const TextStyle& inherited);

// A label of runs; links answer through ctx.onLink. For the kit's own composites.
Gtk::Label* buildRunsLabel(const std::vector<Inline>& inlines, const RichRenderContext& ctx,
                           const TextStyle& inherited);

// The widget of one code block as the context draws it (wrapper included).
Gtk::Widget* buildCodeBlock(const CodeBlock& code, const RichRenderContext& ctx);

}  // namespace ui
