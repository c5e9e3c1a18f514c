/*
 * Shows a sent message's text for rewriting together with a chooser for its content type, and
 * reports the result through a callback. The constructor works out the offered types once, from
 * the open chat's limits and the message's own type, then builds the widgets around them. The
 * chooser's signal keeps the selected name current, and selectedType maps that name back to a
 * type. Confirming reads the text and type first, closes the dialog next and calls back last,
 * since the dialog may be gone once it is closed.
 */
#include "features/chat/message_edit_dialog.h"

#include <atkmm/object.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>

#include <algorithm>
#include <utility>

#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/conversations/current_chat.h"
#include "ui/common/kit_css.h"
#include "ui/dialogs/dialog_css.h"
#include "ui/dialogs/dialog_host.h"

namespace chat {

namespace {

constexpr char kEditCloseLabel[] = "关 闭";
constexpr char kEditConfirmLabel[] = "确 认";
constexpr char kEditLimitSeparator = ',';
constexpr int kEditColumnSpacing = 16;
constexpr int kEditButtonGap = 24;
constexpr int kEditHintInset = 8;

std::string messageEditCss(const ui::AppPalette&) {
  return ".message-edit-card { background-color: @surface; border-radius: 16px;"
         " padding: 24px; }\n"
         ".message-edit-title { font-size: 16px; font-weight: 600; color: @textPrimary; }\n"
         ".message-edit-field { border: 1px solid @border; border-radius: 8px; }\n"
         ".message-edit-field textview, .message-edit-field textview text {"
         " font-size: 14px; background-color: transparent; color: @textPrimary; }\n"
         ".message-edit-hint { font-size: 14px; color: #9E9E9E; }\n"
         ".message-edit-type button { background-image: none; box-shadow: none;"
         " background-color: @inputBackground; color: @textPrimary; border: 1px solid @border;"
         " border-radius: 8px; min-width: 120px; }\n";
}

void addMessageEditCss() {
  ui::ensureDialogCss();
  ui::ensureKitCss("chat-message-edit", messageEditCss);
}

// Splits the comma list, trims spaces and drops empty pieces: "2, 5" gives "2" and "5", and an
// empty string gives no codes.
std::vector<std::string> editLimitCodes(const std::string& limits) {
  std::vector<std::string> codes;
  std::size_t start = 0;
  while (start <= limits.size()) {
    // Without a further separator, find returns npos, which min cuts to the length. Left as npos,
    // end + 1 would wrap to 0 and the loop would start over for ever.
    const std::size_t end = std::min(limits.find(kEditLimitSeparator, start), limits.size());
    std::string code = limits.substr(start, end - start);
    code.erase(0, code.find_first_not_of(' '));
    // For a piece that is now empty the search gives npos, and npos + 1 wraps to 0, so the erase
    // is still valid.
    code.erase(code.find_last_not_of(' ') + 1);
    if (!code.empty()) codes.push_back(std::move(code));
    start = end + 1;
  }
  return codes;
}

// The forbidden types of the open chat; none without one.
std::string editOpenChatLimits(core::Container& container) {
  conversations::ConversationRow open = conversations::currentChat(container);
  if (!open) return {};
  return container.get(chatInfoProvider, open->chatId)->state().msgTypeLimit;
}

Gtk::Button* editPill(const char* label, const char* cssClass, std::function<void()> action) {
  auto* b = Gtk::make_managed<Gtk::Button>(label);
  b->get_style_context()->add_class(cssClass);
  b->signal_clicked().connect([action = std::move(action)] {
    auto copy = action;  // closing the dialog destroys this button
    copy();
  });
  return b;
}

}  // namespace

MessageEditSlots& messageEditSlots() {
  static MessageEditSlots slots;
  return slots;
}

// The order is the order in the chooser. The names also serve as the chooser's ids and as the key
// for selectedType, so they must stay distinct.
EditChoices initContentTypeChoices() {
  return {{"文本", proto::CONTENT_TYPE_TEXT},
          {"Markdown", proto::CONTENT_TYPE_MARKDOWN},
          {"Html", proto::CONTENT_TYPE_HTML},
          {"A2UI", proto::CONTENT_TYPE_A2UI}};
}

EditChoices allowedEditChoices(EditChoices choices, const std::string& msgTypeLimit,
                               proto::ContentType own) {
  const std::vector<std::string> codes = editLimitCodes(msgTypeLimit);
  std::erase_if(choices, [&](const EditChoice& c) {
    if (c.type == own) return false;
    // Compares as decimal text, so a code that is not a plain number matches nothing. If the
    // limits list the numbers of both Markdown and Html and the message is Markdown, only Html
    // goes and three choices remain.
    const std::string number = std::to_string(static_cast<int>(c.type));
    return std::find(codes.begin(), codes.end(), number) != codes.end();
  });
  return choices;
}

MessageEditDialog::MessageEditDialog(ui::DialogRoute& route, core::Container& container,
                                     const std::string& text, proto::ContentType type,
                                     OnConfirm onConfirm)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kEditColumnSpacing),
      close_(ui::popWith(route)),
      ownType_(type),
      onConfirm_(std::move(onConfirm)),
      // Made once: a change of the group's limits while the dialog is open changes nothing.
      choices_(allowedEditChoices(initContentTypeChoices(), editOpenChatLimits(container), type)) {
  addMessageEditCss();
  get_style_context()->add_class("message-edit-card");

  auto* title = Gtk::make_managed<Gtk::Label>(kMessageEditTitle);
  title->get_style_context()->add_class("message-edit-title");
  title->set_halign(Gtk::ALIGN_START);
  pack_start(*title, Gtk::PACK_SHRINK);

  chooser_ = Gtk::make_managed<Gtk::ComboBoxText>();
  chooser_->set_halign(Gtk::ALIGN_START);
  chooser_->get_style_context()->add_class("message-edit-type");
  for (const auto& c : choices_) chooser_->append(c.name, c.name);
  auto own = std::find_if(choices_.begin(), choices_.end(),
                          [type](const EditChoice& c) { return c.type == type; });
  // A message whose type is none of the four has no entry to preselect: the chooser starts blank,
  // selected_ stays empty and selectedType falls back to ownType_.
  if (own != choices_.end()) {
    selected_ = own->name;
    chooser_->set_active_id(selected_);
  }
  chooser_->signal_changed().connect([this] {
    const Glib::ustring id = chooser_->get_active_id();
    // An empty id means no active entry; the last selected name is then kept.
    if (!id.empty()) selected_ = id.raw();
  });
  pack_start(*chooser_, Gtk::PACK_SHRINK);

  field_ = Gtk::make_managed<Gtk::TextView>();
  field_->set_wrap_mode(Gtk::WRAP_WORD_CHAR);
  field_->set_left_margin(kEditHintInset);
  field_->set_right_margin(kEditHintInset);
  field_->set_top_margin(kEditHintInset);
  field_->set_bottom_margin(kEditHintInset);
  field_->get_buffer()->set_text(text);
  field_->get_buffer()->place_cursor(field_->get_buffer()->end());
  field_->get_accessible()->set_name(kMessageEditHint);
  // The false connects the handler ahead of the text view's own, so onFieldKey can take Enter and
  // the paste keys before the view acts on them.
  field_->signal_key_press_event().connect(sigc::mem_fun(*this, &MessageEditDialog::onFieldKey),
                                           false);
  // Connected after the initial set_text, because refreshHint uses hint_, which is still null
  // here. The direct call further down sets the hint's first state.
  field_->get_buffer()->signal_changed().connect([this] { refreshHint(); });
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*field_);
  hint_ = Gtk::make_managed<Gtk::Label>(kMessageEditHint);
  hint_->get_style_context()->add_class("message-edit-hint");
  hint_->set_halign(Gtk::ALIGN_START);
  hint_->set_valign(Gtk::ALIGN_START);
  hint_->set_margin_start(kEditHintInset);
  hint_->set_margin_top(kEditHintInset);
  // Keeps the show_all at the end of the constructor from revealing the hint over existing text;
  // only refreshHint decides whether it shows.
  hint_->set_no_show_all(true);
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  overlay->add(*scroller);
  overlay->add_overlay(*hint_);
  // Lets clicks on the hint through to the text view beneath, so the field still takes the focus
  // there.
  overlay->set_overlay_pass_through(*hint_, true);
  // The box draws the border; an overlay draws nothing of its own.
  auto* frame = Gtk::make_managed<Gtk::Box>();
  frame->get_style_context()->add_class("message-edit-field");
  frame->set_size_request(-1, kMessageEditFieldHeight);
  frame->pack_start(*overlay, Gtk::PACK_EXPAND_WIDGET);
  pack_start(*frame, Gtk::PACK_SHRINK);
  refreshHint();

  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kEditButtonGap);
  buttons->set_halign(Gtk::ALIGN_CENTER);
  buttons->pack_start(*editPill(kEditCloseLabel, "pill-cancel", close_), Gtk::PACK_SHRINK);
  buttons->pack_start(*editPill(kEditConfirmLabel, "pill-confirm", [this] { confirm(); }),
                      Gtk::PACK_SHRINK);
  pack_start(*buttons, Gtk::PACK_SHRINK);
  show_all();
}

MessageEditDialog::~MessageEditDialog() = default;

std::shared_ptr<ui::DialogRoute> MessageEditDialog::show(Gtk::Widget& context,
                                                         core::Container& container,
                                                         const std::string& text,
                                                         proto::ContentType type,
                                                         OnConfirm onConfirm,
                                                         bool closesOnOutsideTap) {
  ui::ModalOptions options;
  options.maxWidth = kMessageEditWidth;
  options.barrierDismissible = closesOnOutsideTap;
  // Filled by the builder, which captures this call's locals by reference and so must run before
  // pushDialog returns. It stays null if the builder has not run.
  MessageEditDialog* dialog = nullptr;
  auto route = ui::pushDialog(
      context,
      [&](ui::DialogRoute& r) {
        dialog = Gtk::make_managed<MessageEditDialog>(r, container, text, type, onConfirm);
        return dialog;
      },
      options);
  // Typing starts in the field, after the layer took the focus on opening.
  if (dialog) dialog->field().grab_focus();
  return route;
}

proto::ContentType MessageEditDialog::selectedType() const {
  auto it = std::find_if(choices_.begin(), choices_.end(),
                         [this](const EditChoice& c) { return c.name == selected_; });
  return it != choices_.end() ? it->type : ownType_;
}

void MessageEditDialog::insertLineBreak() {
  auto buffer = field_->get_buffer();
  buffer->begin_user_action();
  // Inserting at the cursor does not replace a selection, so the selected text is erased first.
  // The user action groups both changes into one edit.
  buffer->erase_selection(true, true);
  buffer->insert_at_cursor("\n");
  buffer->end_user_action();
  field_->scroll_to(buffer->get_insert());
}

bool MessageEditDialog::onFieldKey(GdkEventKey* event) {
  constexpr auto kEditModifiers = static_cast<guint>(
      GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK);
  // Drops lock states such as Caps Lock and Num Lock, which would otherwise make the exact
  // comparisons below fail. Ctrl+V with Num Lock on still equals GDK_CONTROL_MASK, while
  // Ctrl+Shift+V does not match and goes on to the view.
  const guint mods = event->state & kEditModifiers;
  const guint key = event->keyval;
  if (key == GDK_KEY_Return || key == GDK_KEY_KP_Enter || key == GDK_KEY_ISO_Enter) {
    // Every Enter gives one line break, modified or not, and never confirms.
    insertLineBreak();
    return true;
  }
  if ((key == GDK_KEY_v || key == GDK_KEY_V) &&
      (mods == GDK_CONTROL_MASK || mods == GDK_META_MASK || mods == GDK_SUPER_MASK)) {
    if (auto& paste = messageEditSlots().pasteClipboardText) paste(field_->get_buffer());
    // The key is consumed even when the slot is empty, so the text view's own paste does not run
    // in its place.
    return true;
  }
  return false;
}

void MessageEditDialog::confirm() {
  // A second click on the confirm button must not close again or hand the edit over twice.
  if (confirmed_) return;
  confirmed_ = true;
  const std::string text = field_->get_buffer()->get_text(true).raw();
  const proto::ContentType type = selectedType();
  // Both functions are copied to locals because close() may destroy this dialog and its members
  // with it. After that call nothing may touch a member; only the locals are used.
  auto callback = onConfirm_;
  auto close = close_;
  close();
  if (callback) callback(text, type);
}

// Counts characters, so a lone space or line break already hides the hint.
void MessageEditDialog::refreshHint() { hint_->set_visible(field_->get_buffer()->size() == 0); }

}  // namespace chat
