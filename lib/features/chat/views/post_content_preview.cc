/*
 * Shows a post's title above its body under a height cap, with a fade over the bottom edge when
 * something is cut off. The fade starts hidden, because only a finished layout tells whether the
 * content fits. on_map and on_size_allocate both lead to queueCheck, so the check is queued once
 * both have happened, in either order. checkOverflow then decides a single time for the widget's
 * life.
 */
#include "features/chat/views/post_content_preview.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>

#include "app/links/link_opener.h"
#include "features/chat/views/post_body.h"
#include "ui/common/kit_css.h"
#include "ui/common/max_size_bin.h"

namespace chat {

namespace {

constexpr int kTitleLines = 2;
constexpr int kTitleTop = 5;
constexpr int kTitleBottom = 10;

std::string postCss(const ui::AppPalette&) {
  return ".post-preview-title { font-size: 16px; font-weight: 600; color: @textPrimary; }\n"
         ".post-preview-text { font-size: 14px; color: @textPrimary; }\n";
}

// The kind the card was sent with, as the shared body builder takes it (0: unknown).
int previewContentType(const std::string& contentType) {
  for (const char* known : {kPostPlainText, kPostMarkdown, kPostNoBody, kPostHtml}) {
    // The known values are single digits, so "2" gives '2' - '0' = 2. A string such as "12" equals
    // none of them and ends as 0, for which the body builder shows its notice.
    if (contentType == known) return known[0] - '0';
  }
  return 0;
}

Gtk::Widget* bodyFor(const std::string& content, const std::string& contentType) {
  // Only onLink is set, so Markdown and HTML links use it too, and plain text stays a selectable
  // label.
  return buildPostBody(content, previewContentType(contentType),
                       PostBodyOptions{.onLink = [](const std::string& url) { app::openLink(url); }});
}

}  // namespace

PostContentPreview::PostContentPreview(const std::string& content, const std::string& title,
                                       const std::string& contentType) {
  ui::ensureKitCss("chat-post-preview", postCss);
  get_style_context()->add_class("post-preview");
  cap_ = Gtk::make_managed<ui::MaxSizeBin>(-1, kPostPreviewMaxHeight, true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  title_.set_text(title);
  title_.get_style_context()->add_class("post-preview-title");
  title_.set_line_wrap(true);
  title_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  title_.set_lines(kTitleLines);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_xalign(0);
  title_.set_margin_top(kTitleTop);
  title_.set_margin_bottom(kTitleBottom);
  column->pack_start(title_, Gtk::PACK_SHRINK);
  body_ = bodyFor(content, contentType);
  if (body_) column->pack_start(*body_, Gtk::PACK_SHRINK);
  cap_->add(*column);
  add(*cap_);

  fade_ = Gtk::make_managed<Gtk::DrawingArea>();
  fade_->get_style_context()->add_class("post-preview-fade");
  fade_->set_size_request(-1, kPostFadeHeight);
  fade_->set_valign(Gtk::ALIGN_END);
  fade_->signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    // Read at each draw, so the palette's present surface is used until setFadeColor gives a
    // colour. Alpha is the top byte: 0xFF336699 gives r 0.2, g 0.4, b 0.6 and a 1.
    const ui::Argb c = fadeColor_.value_or(ui::palette().surface);
    const double r = ((c >> 16) & 0xFF) / 255.0, g = ((c >> 8) & 0xFF) / 255.0,
                 b = (c & 0xFF) / 255.0, a = ((c >> 24) & 0xFF) / 255.0;
    auto gradient = Cairo::LinearGradient::create(0, 0, 0, fade_->get_allocated_height());
    // The same colour at zero alpha, so that only the opacity changes down the fade.
    gradient->add_color_stop_rgba(0, r, g, b, 0);
    gradient->add_color_stop_rgba(1, r, g, b, a);
    cr->set_source(gradient);
    cr->paint();
    return true;
  });
  add_overlay(*fade_);
  // Presses on the fade reach the body beneath it.
  set_overlay_pass_through(*fade_, true);
  show_all();
  // Must follow show_all, which would show the fade again.
  fade_->hide();
}

void PostContentPreview::setFadeColor(ui::Argb color) {
  fadeColor_ = color;
  fade_->queue_draw();
}

void PostContentPreview::on_map() {
  Gtk::Overlay::on_map();
  if (allocated_) queueCheck();
}

void PostContentPreview::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Overlay::on_size_allocate(allocation);
  allocated_ = true;
  if (get_mapped()) queueCheck();
}

void PostContentPreview::queueCheck() {
  // Both callers can come many times; at most one idle call waits, and none is queued after the
  // decision.
  if (checked_ || checkQueued_) return;
  checkQueued_ = true;
  // Once the first layout of the shown preview is done; one that is gone by then is not
  // checked.
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &PostContentPreview::checkOverflow));
}

void PostContentPreview::checkOverflow() {
  checkQueued_ = false;
  // If the preview was hidden before the idle call ran, checked_ stays false and the next on_map
  // queues another check.
  if (checked_ || !get_mapped()) return;
  checked_ = true;
  overflowing_ = cap_->overflowing();
  fade_->set_visible(overflowing_);
  queue_draw();
}

}  // namespace chat
