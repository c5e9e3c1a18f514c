/*
 * Builds the widgets the console dialogs have in common and runs their copy action. The widgets
 * are made with Gtk::make_managed, so the container they are packed into owns them. A SecretValue
 * keeps the full and the masked text side by side, and both a new value and a reveal go through
 * refresh(), which brings label, icon and tooltip in line with revealed_.
 */
#include "features/bots/views/console_parts.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "app/toast/toast.h"
#include "ui/platform/clipboard.h"
#include "ui/theme/assets.h"

namespace bots {

namespace {

constexpr int kArrowSize = 16;
constexpr char kRevealIcon[] = "view-reveal-symbolic";
constexpr char kConcealIcon[] = "view-conceal-symbolic";
constexpr char kCopyIcon[] = "edit-copy-symbolic";
constexpr char kCloseIcon[] = "window-close-symbolic";

// The image is the button's direct child; SecretValue relies on this when it fetches the icon with
// get_child().
Gtk::Button* iconButton(const char* icon, const std::string& name) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("bots-icon-button");
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  button->add(*image);
  button->set_tooltip_text(name);
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_valign(Gtk::ALIGN_CENTER);
  return button;
}

}  // namespace

Gtk::Widget* consoleHeader(const std::string& title, Gtk::Widget* extra,
                           std::function<void()> onClose) {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  header->get_style_context()->add_class("bots-dialog-header");
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->get_style_context()->add_class("bots-dialog-title");
  label->set_xalign(0);
  header->pack_start(*label, Gtk::PACK_EXPAND_WIDGET);
  auto* close = iconButton(kCloseIcon, "关闭");
  // onClose must hold a function: calling an empty one throws std::bad_function_call on the click.
  close->signal_clicked().connect([onClose = std::move(onClose)] { onClose(); });
  // pack_end fills from the right edge inwards, so the close button, packed first, stays outermost
  // and `extra` lands to its left.
  header->pack_end(*close, Gtk::PACK_SHRINK);
  if (extra) header->pack_end(*extra, Gtk::PACK_SHRINK);
  return header;
}

Gtk::Button* headerTextButton(const std::string& label, const char* icon) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("bots-header-button");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  if (icon) {
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    content->pack_start(*image, Gtk::PACK_SHRINK);
  }
  content->pack_start(*Gtk::make_managed<Gtk::Label>(label), Gtk::PACK_SHRINK);
  button->add(*content);
  button->set_valign(Gtk::ALIGN_CENTER);
  return button;
}

Gtk::Widget* rightArrow() {
  auto* image = Gtk::make_managed<Gtk::Image>();
  try {
    image->set(Gdk::Pixbuf::create_from_file(ui::assetPath(kRightArrowAsset), kArrowSize,
                                             kArrowSize));
  } catch (const Glib::Error&) {
    // An image that cannot be loaded leaves an empty widget of the same 16 by 16, so the rows keep
    // their layout.
    image->set_size_request(kArrowSize, kArrowSize);
  }
  image->set_valign(Gtk::ALIGN_CENTER);
  return image;
}

Gtk::Window* windowOf(Gtk::Widget& widget) {
  auto* top = widget.get_toplevel();
  // For a widget that is in no window, get_toplevel() returns its topmost ancestor or the widget
  // itself, so the flag has to be checked too.
  if (!top || !top->get_is_toplevel()) return nullptr;
  return dynamic_cast<Gtk::Window*>(top);
}

// Both texts are taken by value, so they live in the coroutine until the copy ends, whatever
// happens to the caller's strings. A failed copy shows nothing.
core::Task<void> copyWithToast(std::string text, std::string toast) {
  auto copying = ui::copyText(std::move(text));
  const bool copied = co_await std::move(copying);
  if (copied) app::showToast(toast);
}

SecretValue::SecretValue(bool field) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 2) {
  if (field) get_style_context()->add_class("bots-field");
  label_ = Gtk::make_managed<Gtk::Label>();
  label_->get_style_context()->add_class("bots-value");
  label_->set_xalign(0);
  label_->set_ellipsize(Pango::ELLIPSIZE_END);
  label_->set_single_line_mode(true);
  label_->set_selectable(false);
  pack_start(*label_, Gtk::PACK_EXPAND_WIDGET);
  reveal_ = iconButton(kRevealIcon, "显示");
  // refresh() uses this pointer without a check, so the reveal button's child must remain a
  // Gtk::Image.
  revealIcon_ = dynamic_cast<Gtk::Image*>(reveal_->get_child());
  reveal_->signal_clicked().connect([this] { setRevealed(!revealed_); });
  pack_start(*reveal_, Gtk::PACK_SHRINK);
  auto* copyButton = iconButton(kCopyIcon, "复制");
  copyButton->signal_clicked().connect([this] { copy(); });
  pack_start(*copyButton, Gtk::PACK_SHRINK);
}

// The reveal state is kept: if the old value was revealed, the new one shows in full at once.
void SecretValue::setValue(const std::string& full, const std::string& masked) {
  full_ = full;
  masked_ = masked;
  refresh();
}

void SecretValue::setRevealed(bool revealed) {
  revealed_ = revealed;
  refresh();
}

std::string SecretValue::shownText() const { return label_->get_text(); }

// The detached task holds its own copy of full_ and never touches this widget, which may be
// destroyed before the copy ends.
void SecretValue::copy() { copyWithToast(full_).detach(); }

void SecretValue::refresh() {
  label_->set_text(revealed_ ? full_ : masked_);
  revealIcon_->set_from_icon_name(revealed_ ? kConcealIcon : kRevealIcon, Gtk::ICON_SIZE_BUTTON);
  reveal_->set_tooltip_text(revealed_ ? "隐藏" : "显示");
}

}  // namespace bots
