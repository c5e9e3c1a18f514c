// HtmlView: HTML content drawn with the kit's own widgets (no engine, no scripts).
//
//   auto* view = Gtk::make_managed<ui::HtmlView>(html, dark);
//   auto* view = Gtk::make_managed<ui::HtmlView>(html, dark, onTapUrl, ui::htmlErrorWidget);
//
// Base text size 14, text white (dark) or black (light). Link taps go to `onTapUrl`
// (default: the process-wide link handler). Images follow HtmlWidgetFactory: only http(s)
// images (through the image kit's cache) and data:image/ images decoded here are shown;
// file:, asset: and other sources give no widget, so an HTML message can read no local
// file. When the HTML cannot be parsed, `onError` gives the widget shown instead (none:
// nothing is shown).
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <memory>
#include <string>

#include "ui/text/html_parse.h"
#include "ui/text/link_handler.h"
#include "ui/text/rich_document.h"
#include "ui/text/rich_view.h"

namespace ui {

// The image and column rules the HTML view gives its renderer; one per view.
class HtmlWidgetFactory {
 public:
  // Builds the widget for an img element, or null for a source it does not show.
  Gtk::Widget* buildImage(const ImageInline& image) const;

  // The decoded picture of a "data:image/...;base64," address, for tests and the rule above.
  static bool decodeDataImage(const std::string& src, std::vector<unsigned char>& bytes);
};

// Replaces the widget of http(s) images (tests); empty: the image kit's caching image with
// the Referer header, fill fit, a spinner while loading and an icon on error.
void setHtmlNetworkImageFactory(ImageBuilder factory);

using HtmlErrorBuilder = std::function<Gtk::Widget*(const std::string& error)>;
// The error handler of chat messages and search results: logs "html解析：" and the error
// and shows "HTML解析错误.".
Gtk::Widget* htmlErrorWidget(const std::string& error);

class BlockSelection;
class LazyBlocks;

// Like MarkdownBody, a long HTML text is parsed on a worker thread and built as it comes
// into view; document() and failed() hold once ready().
class HtmlView : public Gtk::Box {
 public:
  HtmlView(const std::string& html, bool dark, LinkHandler onTapUrl = {},
           HtmlErrorBuilder onError = {});
  ~HtmlView() override;
  const RichDocument& document() const { return *doc_; }
  bool failed() const { return failed_; }
  bool ready() const { return ready_; }
  sigc::signal<void()>& signalReady() { return ready_signal_; }
  BlockSelection& selection() { return *selection_; }
  LazyBlocks* lazyBlocks() const { return lazy_; }

 private:
  void showParsed(HtmlParseResult parsed, const RichRenderContext& ctx,
                  const HtmlErrorBuilder& onError, bool lazy);

  std::shared_ptr<const RichDocument> doc_;
  std::unique_ptr<BlockSelection> selection_;
  LazyBlocks* lazy_ = nullptr;
  bool failed_ = false;
  bool ready_ = false;
  sigc::signal<void()> ready_signal_;
  HtmlWidgetFactory factory_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui
