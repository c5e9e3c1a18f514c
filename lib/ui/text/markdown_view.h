// The app's Markdown surfaces.
//
// MarkdownBody: a Markdown text (a message, a bot board, a post) drawn with
// appMarkdownConfig of the given brightness. Link taps go to `onLink` (default: the
// process-wide link handler); images go through MarkdownImageNode. Text can be selected
// across blocks (ui::BlockSelection). A long text (kLongRichTextBytes and more) is parsed
// on a worker thread and shown when that is done (ready(), signalReady()), its blocks built
// as they come into view (ui::LazyBlocks); a short one is shown at once.
//
// MarkdownView: a short help text drawn by the simpler renderer (default style sheet,
// atom-one code colours), not selectable; a link tap calls onTapLink(text, href, title)
// (href "" for a link without an address).
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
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

class BlockSelection;
class LazyBlocks;

// From this size on, a Markdown or HTML body is parsed off the main loop and built lazily.
inline constexpr size_t kLongRichTextBytes = 16 * 1024;

class MarkdownBody : public Gtk::Box {
 public:
  MarkdownBody(const std::string& markdown, bool dark, LinkHandler onLink = {});
  ~MarkdownBody() override;
  // Empty until ready().
  const RichDocument& document() const { return *doc_; }
  bool ready() const { return ready_; }
  sigc::signal<void()>& signalReady() { return ready_signal_; }
  BlockSelection& selection() { return *selection_; }
  // The lazily built column of a long text (null for a short one or before ready()).
  LazyBlocks* lazyBlocks() const { return lazy_; }

 private:
  void showDocument(const RichRenderContext& ctx, bool lazy);

  std::shared_ptr<const RichDocument> doc_;
  std::unique_ptr<BlockSelection> selection_;
  LazyBlocks* lazy_ = nullptr;
  bool ready_ = false;
  sigc::signal<void()> ready_signal_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Shows `doc` in `host`: at once for a short document, block by block for a long one (the
// returned column, else null); adopts its labels into `selection`. For the kit's bodies.
LazyBlocks* showRichDocument(Gtk::Box& host, std::shared_ptr<const RichDocument> doc,
                             const RichRenderContext& ctx, BlockSelection& selection, bool lazy);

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
