#include "ui/text/code_block_wrapper.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stack.h>

#include <chrono>

#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/platform/clipboard.h"

namespace ui {

namespace {

constexpr auto kCheckDuration = std::chrono::seconds(2);
constexpr unsigned kCrossFadeMs = 200;
constexpr int kIconSize = 18;
constexpr int kOverlayTop = 12;
constexpr int kOverlayRight = 4;
constexpr int kLabelSpacing = 4;
constexpr int kTableBottom = 20;

void ensureCss() {
  ensureKitCss("md-code-wrapper", [](const AppPalette&) {
    return ".md-code-lang { font-size: 13px; color: @mutedForeground; padding: 1px;"
           " border: 0.5px solid @mutedForeground; border-radius: 4px; }"
           ".md-code-lang.dark { border-color: white; }"
           ".md-code-icon { color: @mutedForeground; }"
           ".md-table-scroller scrollbar { opacity: 1; }";
  });
}

}  // namespace

CodeBlockWrapper::CodeBlockWrapper(Gtk::Widget* child, std::string code, std::string language,
                                   bool dark)
    : code_(std::move(code)), language_(std::move(language)), dark_(dark) {
  ensureCss();
  set_visible_window(false);
  add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
  overlay_ = Gtk::make_managed<Gtk::Overlay>();
  overlay_->add(*Gtk::manage(child));
  add(*overlay_);
  overlay_->show();
  child->show_all();
}

// The hover row is built on the first hover: most blocks of a long chat are never hovered.
void CodeBlockWrapper::buildRow() {
  row_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kLabelSpacing);
  row_->set_halign(Gtk::ALIGN_END);
  row_->set_valign(Gtk::ALIGN_START);
  row_->set_margin_top(kOverlayTop);
  row_->set_margin_end(kOverlayRight);
  if (!language_.empty()) {
    languageLabel_ = Gtk::make_managed<Gtk::Label>(language_);
    languageLabel_->get_style_context()->add_class("md-code-lang");
    if (dark_) languageLabel_->get_style_context()->add_class("dark");
    languageLabel_->set_valign(Gtk::ALIGN_CENTER);
    row_->pack_start(*languageLabel_, Gtk::PACK_SHRINK);
  }
  icon_ = Gtk::make_managed<Gtk::Stack>();
  icon_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_CROSSFADE);
  icon_->set_transition_duration(kCrossFadeMs);
  for (const char* name : {"edit-copy-symbolic", "object-select-symbolic"}) {
    auto* img = Gtk::make_managed<Gtk::Image>();
    img->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
    img->set_pixel_size(kIconSize);
    img->get_style_context()->add_class("md-code-icon");
    icon_->add(*img, name);
  }
  auto* tap = Gtk::make_managed<TapArea>([this] { copy(); }, "复制");
  tap->set_tooltip_text("复制");
  tap->add(*icon_);
  row_->pack_start(*tap, Gtk::PACK_SHRINK);
  row_->show_all();
  row_->set_no_show_all(true);
  row_->hide();
  overlay_->add_overlay(*row_);
  showCheck(checked_);
}

CodeBlockWrapper::~CodeBlockWrapper() = default;

bool CodeBlockWrapper::on_enter_notify_event(GdkEventCrossing* event) {
  setHovering(true);
  return Gtk::EventBox::on_enter_notify_event(event);
}

bool CodeBlockWrapper::on_leave_notify_event(GdkEventCrossing* event) {
  // Moving onto the copy button is still inside the block.
  if (event->detail != GDK_NOTIFY_INFERIOR) setHovering(false);
  return Gtk::EventBox::on_leave_notify_event(event);
}

void CodeBlockWrapper::setHovering(bool h) {
  if (hovering_ == h) return;
  hovering_ = h;
  if (!row_ && h) buildRow();
  if (row_) row_->set_visible(h);
}

bool CodeBlockWrapper::languageLabelShown() const {
  return languageLabel_ && row_ && row_->get_visible();
}

bool CodeBlockWrapper::overlayShown() const { return row_ && row_->get_visible(); }

void CodeBlockWrapper::copy() {
  copyText(code_).detach();
  showCheck(true);
  std::erase_if(resets_, [](const core::TimerHandle& t) { return !t.pending(); });
  resets_.push_back(core::clock().schedule(kCheckDuration, [this] { showCheck(false); }));
}

void CodeBlockWrapper::showCheck(bool checked) {
  checked_ = checked;
  if (icon_) icon_->set_visible_child(checked ? "object-select-symbolic" : "edit-copy-symbolic");
}

Gtk::Widget* makeMarkdownTableWrapper(Gtk::Widget* table) {
  ensureCss();
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->get_style_context()->add_class("md-table-scroller");
  scroller->set_policy(Gtk::POLICY_ALWAYS, Gtk::POLICY_NEVER);
  scroller->set_overlay_scrolling(false);  // the scrollbar shows without hovering
  scroller->set_propagate_natural_height(true);
  table->set_margin_bottom(kTableBottom);
  table->set_halign(Gtk::ALIGN_START);
  scroller->add(*Gtk::manage(table));
  return scroller;
}

}  // namespace ui
