// The app's Markdown surfaces.
//
// MarkdownBody: a Markdown text (a message, a bot board, a post) drawn with
// appMarkdownConfig of the given brightness. Link taps go to `onLink` (default: the
// process-wide link handler); images go through MarkdownImageNode.
//
// MarkdownView: a short help text drawn by the simpler renderer (default style sheet,
// atom-one code colours), not selectable; a link tap calls onTapLink(text, href, title)
// (href "" for a link without an address).
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <string>

#include "ui/text/link_handler.h"
#include "ui/text/markdown_config.h"
#include "ui/text/rich_document.h"
#include "ui/text/rich_view.h"

namespace ui {

// Replaces what MarkdownImageNode builds (tests); empty: the image kit's MarkdownImage.
void setMarkdownImageFactory(ImageBuilder factory);
// MarkdownImageNode: the inline widget of a Markdown image element, a MarkdownImage.
Gtk::Widget* markdownImageNode(const ImageInline& image);

class MarkdownBody : public Gtk::Box {
 public:
  MarkdownBody(const std::string& markdown, bool dark, LinkHandler onLink = {});
  const RichDocument& document() const { return doc_; }

 private:
  RichDocument doc_;
};

class MarkdownView : public Gtk::Box {
 public:
  using TapLink = std::function<void(const std::string& text, const std::string& href,
                                     const std::string& title)>;
  MarkdownView(const std::string& markdown, bool dark, TapLink onTapLink);
  const RichDocument& document() const { return doc_; }

 private:
  RichDocument doc_;
};

// The language MarkdownView highlights a code element in: its class attribute without the
// "language-" prefix, "c" when there is none.
std::string markdownViewLanguage(const std::string& classAttribute);

}  // namespace ui
