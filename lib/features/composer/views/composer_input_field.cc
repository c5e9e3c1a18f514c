/*
 * Shows the open chat's text in a scrolled view, with a hint laid over it and a quote chip below.
 * The widgets are built once; bindChat gives the view a new buffer when another chat opens and
 * replaces the subscriptions in chatSubs_, while those in globalSubs_ last as long as the field.
 * onKeyPress sees a key before the view does and either consumes it or lets the view turn it into
 * an edit, which reaches the chat's controller through ComposerInputBuffer and comes back as a
 * hint refresh. Quote changes also alter the height, because the chip's room is taken from the
 * text area.
 */
#include "features/composer/views/composer_input_field.h"

#include <gtkmm.h>

#include "app/shell/chat_layout.h"
#include "core/state/container.h"
#include "core/text/utf8.h"
#include "features/composer/candidate_holders.h"
#include "features/composer/clipboard_paste.h"
#include "features/composer/composer_input_actions.h"
#include "features/composer/draft_sync.h"
#include "features/composer/instruction_list.h"
#include "features/composer/mention_text_controller.h"
#include "features/composer/message_sender.h"
#include "features/composer/quoted_message.h"
#include "features/composer/views/composer_input_buffer.h"
#include "features/conversations/current_chat.h"
#include "ui/common/kit_css.h"

namespace composer {

namespace {

constexpr int kQuoteChipWidth = 400;
constexpr int kQuoteHeightCut = 32;
constexpr int kFallbackHeight = 120;
constexpr int kCloseIconSize = 14;

// One space per '\n' keeps the chip's label on a single line: "a\nb" becomes "a b".
std::string withoutLineBreaks(std::string s) {
  std::replace(s.begin(), s.end(), '\n', ' ');
  return s;
}

// The text view paints its own ground in the colour of the bottom area around it: its text
// window may be a native one that nothing else paints.
void addComposerCss() {
  ui::ensureKitCss("composer-input", [](const ui::AppPalette&) {
    return std::string(
        ".composer-input, .composer-input text { font-size: 16px; background-color: @surface; "
        "color: @inputText; }\n"
        ".composer-hint { color: @textFaint; font-size: 16px; }\n"
        ".composer-quote-chip { background-color: @chipMuted; border-radius: 4px; padding: 2px "
        "6px; }\n"
        ".composer-quote-chip label { font-size: 12px; color: @textMuted; }\n"
        ".composer-quote-close { padding: 0; min-height: 0; min-width: 0; }\n");
  });
}

}  // namespace

ComposerInputField::ComposerInputField(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container) {
  addComposerCss();
  get_style_context()->add_class("composer-input-area");
  buildWidgets();
  auto current = container_.get(conversations::currentChatProvider);
  globalSubs_.push_back(
      current->listen([this](const conversations::ConversationRow&) { bindChat(); }));
  globalSubs_.push_back(
      container_.get(selectedInstructionProvider)->listen([this](auto&) { refreshHint(); }));
  // The callback ignores the changes; asking for the provider is what brings the draft sync into
  // being.
  globalSubs_.push_back(container_.get(draftSyncProvider)->listen([](auto&) {}));
  // refreshHeight looks for the chat layout from this widget, so the answer can change when the
  // widget is put into a window.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { refreshHeight(); });
  bindChat();
}

// An idle callback queued by bindChat may outlive the field; it shares alive_ and does nothing
// once this is false.
ComposerInputField::~ComposerInputField() {
  *alive_ = false;
  buffer_.reset();
}

void ComposerInputField::buildWidgets() {
  overlay_ = Gtk::make_managed<Gtk::Overlay>();
  scroll_ = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroll_->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  view_ = Gtk::make_managed<Gtk::TextView>();
  view_->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  view_->get_style_context()->add_class("composer-input");
  view_->set_left_margin(8);
  view_->set_right_margin(8);
  view_->set_top_margin(4);
  view_->get_accessible()->set_name("消息输入框");
  scroll_->add(*view_);
  overlay_->add(*scroll_);
  hint_ = Gtk::make_managed<Gtk::Label>(kHintDefault);
  hint_->get_style_context()->add_class("composer-hint");
  hint_->set_halign(Gtk::ALIGN_START);
  hint_->set_valign(Gtk::ALIGN_START);
  hint_->set_margin_start(8);
  hint_->set_margin_top(4);
  overlay_->add_overlay(*hint_);
  overlay_->set_overlay_pass_through(*hint_, true);
  pack_start(*overlay_, Gtk::PACK_EXPAND_WIDGET);

  chip_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  chip_->get_style_context()->add_class("composer-quote-chip");
  chip_->set_halign(Gtk::ALIGN_START);
  chip_->set_margin_start(8);
  chip_->set_margin_bottom(6);
  chipText_ = Gtk::make_managed<Gtk::Label>();
  chipText_->set_ellipsize(Pango::ELLIPSIZE_END);
  // The requested 400 pixels set the width; the limit of one character stops a long quote from
  // widening the label, and the rest is cut with an ellipsis.
  chipText_->set_size_request(kQuoteChipWidth, -1);
  chipText_->set_max_width_chars(1);
  chipText_->set_xalign(0);
  auto* close = Gtk::make_managed<Gtk::Button>();
  close->set_relief(Gtk::RELIEF_NONE);
  close->get_style_context()->add_class("composer-quote-close");
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
  icon->set_pixel_size(kCloseIconSize);
  close->add(*icon);
  close->set_tooltip_text("取消引用");
  close->signal_clicked().connect([this] {
    if (!chatId_.empty()) clearQuotedMessage(*container_.get(quotedMessageProvider, chatId_));
  });
  chipClose_ = close;
  chip_->pack_start(*chipText_, Gtk::PACK_SHRINK);
  chip_->pack_start(*close, Gtk::PACK_SHRINK);
  pack_start(*chip_, Gtk::PACK_SHRINK);
  show_all();
  // Must follow show_all: the chip's children are visible by then, and a later show_all of a
  // parent can no longer reveal the chip without a quote.
  chip_->set_no_show_all(true);
  chip_->hide();

  // Connected ahead of the default handler, so a return of true keeps the view from acting on the
  // key.
  view_->signal_key_press_event().connect(sigc::mem_fun(*this, &ComposerInputField::onKeyPress),
                                          false);
  container_.get(composerFocusNodeProvider);
}

void ComposerInputField::bindChat() {
  const auto chat = conversations::currentChat(container_);
  const std::string chatId = chat ? chat->chatId : std::string();
  // A change to the row of the chat already open stops here, so the buffer and caret are left
  // alone.
  if (chatId == chatId_ && (buffer_ || chatId.empty())) return;
  chatSubs_.clear();
  // The old bridge goes before the view gets another buffer, as it asks the view for its buffer on
  // each sync.
  buffer_.reset();
  chatId_ = chatId;
  if (chatId_.empty()) {
    overlay_->hide();
    chip_->hide();
    return;
  }
  overlay_->show();
  // ComposerInputBuffer starts with an empty shown_ and fills the buffer by diffing against it, so
  // it must be given an empty buffer.
  view_->set_buffer(Gtk::TextBuffer::create());
  auto controller = container_.get(mentionTextControllerProvider, chatId_);
  // The chat id is copied into the callback, so text is reported for the chat it was typed in.
  buffer_ = std::make_unique<ComposerInputBuffer>(
      *view_, controller,
      [this, chatId](const std::string& text) { onComposerTextChanged(container_, chatId, text); });
  chatSubs_.push_back(
      controller->listen([this](const MentionTextController::Change&) { refreshHint(); }));
  chatSubs_.push_back(
      container_.get(composerFocusNodeProvider)->bind([this] { view_->grab_focus(); }));
  chatSubs_.push_back(
      container_.get(quotedMessageProvider, chatId_)->listen([this](const QuotedMessage&) {
        refreshQuote();
      }));
  chatSubs_.push_back(
      container_.get(instructionListProvider, chatId_)->listen([this](auto&) { refreshHint(); }));
  refreshHint();
  refreshQuote();
  // The new chat's field takes the focus after its next frame.
  auto alive = alive_;
  Glib::signal_idle().connect_once([this, alive] {
    // The id is tested again because the chat may have closed in the meantime.
    if (*alive && !chatId_.empty()) view_->grab_focus();
  });
}

std::string ComposerInputField::hintText() const { return hint_->get_text(); }
bool ComposerInputField::hintShown() const { return hint_->get_visible(); }
bool ComposerInputField::quoteChipShown() const { return chip_->get_visible(); }
std::string ComposerInputField::quoteChipText() const { return chipText_->get_text(); }
Gtk::Widget* ComposerInputField::quoteCloseButton() { return chipClose_; }

// The chosen instruction's own hint wins, then the hint naming the panel if the chat has
// instructions, then the default. It shows only while the controller's text is empty.
void ComposerInputField::refreshHint() {
  if (chatId_.empty()) return;
  const auto& chosen = container_.get(selectedInstructionProvider)->get();
  std::string text = kHintDefault;
  if (!chosen.hinttext().empty()) {
    text = chosen.hinttext();
  } else if (!container_.get(instructionListProvider, chatId_)->get().empty()) {
    text = kHintWithInstructions;
  }
  if (hint_->get_text() != text) hint_->set_text(text);
  const bool empty = container_.get(mentionTextControllerProvider, chatId_)->length() == 0;
  hint_->set_visible(empty);
}

void ComposerInputField::refreshQuote() {
  const QuotedMessage& quote = container_.get(quotedMessageProvider, chatId_)->state();
  if (quote.present()) {
    chipText_->set_text(withoutLineBreaks(quote.preview));
    chip_->show();
  } else {
    chip_->hide();
  }
  refreshHeight();
}

// The chip's height comes off the text area while a quote is present: the fallback of 120 leaves
// 88.
void ComposerInputField::refreshHeight() {
  double height = kFallbackHeight;
  if (auto* layout = app::chatLayoutOf(*this)) {
    if (layout->state().composerHeight > 0) height = layout->state().composerHeight;
  }
  // No quotes made yet (or all discarded by a sign-out) means none is shown; asking would
  // make them again while the field is taken down.
  if (!chatId_.empty() && container_.contains(quotedMessageProvider.name()) &&
      container_.get(quotedMessageProvider, chatId_)->state().present()) {
    height -= kQuoteHeightCut;
  }
  // GTK takes -1 as no request and rejects anything lower, so a small height stops at 0: 20 with a
  // quote would be -12.
  scroll_->set_size_request(-1, std::max(0, static_cast<int>(height)));
}

bool ComposerInputField::onKeyPress(GdkEventKey* event) {
  if (chatId_.empty()) return false;
  constexpr auto kModifiers = static_cast<guint>(GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK |
                                                 GDK_SUPER_MASK | GDK_META_MASK);
  // Num Lock and the other locks play no part.
  const guint mods = event->state & kModifiers;
  const guint key = event->keyval;
  const bool enter = key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter;
  if (enter) {
    if (mods == 0) {
      onComposerEnter(container_);
      return true;
    }
    // Exactly one modifier breaks the line; Ctrl+Shift+Enter reaches the return below and is
    // swallowed.
    if (mods == GDK_SHIFT_MASK || mods == GDK_CONTROL_MASK || mods == GDK_MOD1_MASK ||
        mods == GDK_SUPER_MASK || mods == GDK_META_MASK) {
      insertNewlineAtCaret(container_);
      return true;
    }
    return true;  // other combinations do nothing
  }
  // Upper-case V covers Caps Lock. Ctrl+Shift+V has an extra modifier and is left to the view.
  if ((key == GDK_KEY_v || key == GDK_KEY_V) &&
      (mods == GDK_CONTROL_MASK || mods == GDK_META_MASK || mods == GDK_SUPER_MASK)) {
    // The clipboard decides: a copied file, text, or image data.
    pasteFromClipboard(container_).detach();
    return true;
  }
  // Without candidate rows, or with a modifier held, the arrow is left to the view.
  if ((key == GDK_KEY_Up || key == GDK_KEY_KP_Up) && mods == 0 && hasCandidateRows(container_)) {
    selectPreviousCandidate(container_);
    return true;
  }
  if ((key == GDK_KEY_Down || key == GDK_KEY_KP_Down) && mods == 0 &&
      hasCandidateRows(container_)) {
    selectNextCandidate(container_);
    return true;
  }
  if (key == GDK_KEY_at) {
    // The "@" lands at the view's caret; a controller without one (a pushed draft) takes it.
    auto& controller = *container_.get(mentionTextControllerProvider, chatId_);
    if (!controller.selection().valid()) {
      const int caret = view_->get_buffer()->get_insert()->get_iter().get_offset();
      controller.setSelection(TextSelection::collapsed(caret));
    }
    // Runs before the "@" is in the text; the false returned below lets the view type it.
    onMentionTrigger(container_, chatId_);
  }
  return false;
}

}  // namespace composer
