/*
 * Draws an HTML message as a framed view with the bot buttons inside the same frame, and supplies
 * the copy action of its menu. The constructor registers the style and then calls start();
 * buildFor creates the widgets and hands the menu a callback to copySelection. Copying goes
 * through storedSelection, which refreshes selection_ from the live view and falls back to what
 * was stored earlier. html_ is a plain pointer to a managed widget, so forgetChildren sets it to
 * null and code using it has to check.
 */
#include "features/chat/views/html_message_bubble.h"

#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/platform/clipboard.h"
#include "ui/text/block_selection.h"
#include "ui/text/html_view.h"
#include "ui/theme/palette.h"

namespace chat {

namespace {

std::string richBubbleCss(const ui::AppPalette&) {
  return ".rich-bubble { background-color: @surface; border-radius: 4px; padding: 0 10px; "
         "margin-top: 4px; }\n"
         ".rich-bubble .html-body { margin-top: 8px; margin-bottom: 8px; }\n";
}

// The result is passed to the view as a plain flag when it is built, so it reflects the palette
// applied at that moment.
bool htmlDark() { return ui::appliedPaletteMode() == ui::ChatThemeMode::dark; }

}  // namespace

HtmlMessageBubble::HtmlMessageBubble(core::Container& container, core::MessageItem message,
                                     nlohmann::json buttons)
    : ContentBubble(container, std::move(message), std::move(buttons)) {
  ui::ensureKitCss("chat-rich-bubbles", richBubbleCss);
  get_style_context()->add_class("html-bubble-column");
  start();
}

void HtmlMessageBubble::buildFor(const conversations::ConversationRow&) {
  // A build starts with a new view, so text stored from the previous one must not be copied later.
  selection_.clear();
  html_ = Gtk::make_managed<ui::HtmlView>(
      message_.content.text(), htmlDark(), ui::LinkHandler{}, &ui::htmlErrorWidget);
  html_->get_style_context()->add_class("html-body");
  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  frame->get_style_context()->add_class("rich-bubble");
  frame->pack_start(*html_, Gtk::PACK_SHRINK);
  if (Gtk::Widget* row = buttonsRow()) frame->pack_start(*row, Gtk::PACK_SHRINK);
  // An opaque tap area that does nothing: a tap outside a link changes nothing.
  auto* tap = Gtk::make_managed<ui::TapArea>();
  tap->setHandCursor(false);
  tap->add(*frame);
  packInMessageMenu(tap, [this] { copySelection(); });
  packQuote(true);
}

// The view is asked only when this runs. If a first call finds "abc" selected and a second finds
// nothing, both return "abc". With html_ null the stored text is returned as it is.
std::string HtmlMessageBubble::storedSelection() {
  if (html_) {
    // A change to no selection keeps the text stored before.
    std::string now = html_->selection().selectedText();
    if (!now.empty()) selection_ = std::move(now);
  }
  return selection_;
}

void HtmlMessageBubble::copySelection() {
  // Nothing selected copies the whole text, never an empty one over the clipboard.
  std::string selected = storedSelection();
  ui::copyText(selected.empty() ? message_.content.text() : std::move(selected)).detach();
}

}  // namespace chat
