#include "features/chat/views/text_bubble.h"

#include <glib.h>
#include <gtkmm/button.h>

#include <algorithm>

#include "app/menus/context_menu_region.h"
#include "app/menus/menu_region.h"
#include "core/bus/event_bus.h"
#include "core/bus/instruction_click_event.h"
#include "core/state/container.h"
#include "features/chat/message_media.h"
#include "features/chat/views/bubble_slots.h"
#include "features/chat/views/full_text_dialog.h"
#include "features/chat/views/message_buttons.h"
#include "features/chat/views/quoted_message_preview.h"
#include "features/chat/views/rich_message_text.h"
#include "features/chat/views/text_bubble_style.h"
#include "features/conversations/current_chat.h"
#include "ui/common/discard.h"
#include "ui/theme/theme_css.h"

namespace chat {

namespace {
constexpr int kQuoteGap = 4;  // between the bubble and the quote under it
}  // namespace

TextMessageBubble::TextMessageBubble(core::Container& container, core::MessageItem message,
                                     nlohmann::json buttons)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      message_(std::move(message)),
      buttons_(std::move(buttons)),
      own_(message_.position == kOwnPosition) {
  addTextBubbleCss();
  get_style_context()->add_class("text-bubble-column");
  get_style_context()->add_class(own_ ? "own" : "received");
  set_halign(own_ ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  set_spacing(kQuoteGap);
  chatSub_ = container_.get(conversations::currentChatProvider)
                 ->listen([this](const conversations::ConversationRow&) {
                   // Out of sight (in the list's pool or cache), it catches up when shown.
                   if (rich_ && !get_mapped()) {
                     stale_ = true;
                     return;
                   }
                   build();
                 });
  themeSub_ = ui::onThemeCssRefreshed([this] { applyColors(); });
  build();
}

TextMessageBubble::~TextMessageBubble() = default;

void TextMessageBubble::catchUp() {
  if (!stale_) return;
  stale_ = false;
  build();
}

void TextMessageBubble::on_map() {
  catchUp();
  Gtk::Box::on_map();
}

void TextMessageBubble::build() {
  const conversations::ConversationRow chat = conversations::currentChat(container_);
  const std::string chatId = chat ? chat->chatId : std::string();
  if (rich_ && chatId == chatId_) return;
  if (followOpenChat()) {
    rich_->setParams(richParams());
    return;
  }
  ui::discardChildren(*this);
  rich_ = nullptr;
  buttonsRow_ = nullptr;
  wholeText_ = nullptr;
  frame_ = menu_ = quote_ = nullptr;
  instructionsSub_.reset();
  chatId_ = chatId;
  selectionStart_ = selectionEnd_ = 0;
  if (!chat) return;  // nothing open: an empty box

  watchInstructions();
  rich_ = Gtk::make_managed<RichMessageText>(richParams());

  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  frame->get_style_context()->add_class("text-bubble");
  frame->get_style_context()->add_class(own_ ? "own" : "received");
  frame->pack_start(*rich_, Gtk::PACK_SHRINK);
  if (bubbleTextIsCut(message_.content.text())) {
    wholeText_ = Gtk::make_managed<Gtk::Button>(kWholeTextLabel);
    wholeText_->set_relief(Gtk::RELIEF_NONE);
    wholeText_->set_halign(Gtk::ALIGN_START);
    wholeText_->get_style_context()->add_class("text-bubble-whole");
    wholeText_->signal_clicked().connect(
        [this] { showFullTextDialog(*this, message_.content.text()); });
    frame->pack_start(*wholeText_, Gtk::PACK_SHRINK);
  }
  // No buttons, no (empty) row of them: rows are built while scrolling.
  if (buttons_.is_array() && !buttons_.empty()) {
    buttonsRow_ = Gtk::make_managed<MessageButtonsRow>(container_, message_, buttons_);
    frame->pack_start(*buttonsRow_, Gtk::PACK_SHRINK);
  }
  frame_ = frame;

  auto copy = [this] { copyTextSelection(); };
  if (bubbleSlots().messageContextMenu) {
    // The menu reads the message when it opens: a recycled bubble shows another one.
    menu_ = bubbleSlots().messageContextMenu(
        container_, frame, [this]() -> const core::MessageItem& { return message_; }, copy);
  } else {
    auto* region = Gtk::make_managed<app::ContextMenuRegion>();
    region->set_visible_window(false);  // it only listens for the click
    region->setItems({app::ContextMenuItem::entry(kCopyEntry, copy)});
    region->add(*frame);
    menu_ = region;
  }
  menu_->set_halign(own_ ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  pack_start(*menu_, Gtk::PACK_SHRINK);
  if (!message_.parentId.empty()) {
    quote_ = buildQuote();
    pack_start(*quote_, Gtk::PACK_SHRINK);
  }
  show_all();
}

// Another open chat: a bubble with nothing but its text (a row kept across a chat switch)
// only follows that chat's instructions; false when it must be built again.
bool TextMessageBubble::followOpenChat() {
  const conversations::ConversationRow chat = conversations::currentChat(container_);
  if (!rich_ || !chat) return false;
  if (chat->chatId == chatId_) return true;
  if (buttonsRow_ || quote_ || wholeText_) return false;
  chatId_ = chat->chatId;
  selectionStart_ = selectionEnd_ = 0;
  watchInstructions();
  return true;
}

bool TextMessageBubble::showOtherText(const core::MessageItem& message) {
  // A switch seen out of sight: the text is set below, once.
  if (stale_) {
    stale_ = false;
    if (!followOpenChat()) build();
  }
  if (!rich_ || buttonsRow_ || quote_) return false;
  if (!message.parentId.empty() || !message.content.buttons().empty()) return false;
  if (wholeText_ || bubbleTextIsCut(message.content.text())) return false;
  message_ = message;
  selectionStart_ = selectionEnd_ = 0;
  rich_->setParams(richParams());
  return true;
}

void TextMessageBubble::watchInstructions() {
  auto holder = container_.get(instructionListProvider, chatId_);
  setInstructions(holder->get());
  instructionsSub_ = holder->listen([this](const InstructionList& list) {
    setInstructions(list);
    if (!rich_) return;
    // The names go to the text; by themselves they do not rebuild its spans.
    applyColors();
  });
}

void TextMessageBubble::setInstructions(const std::vector<proto::Instruction>& instructions) {
  commands_.clear();
  commandNames_.clear();
  for (const proto::Instruction& instruction : instructions) {
    commands_["/" + instruction.name()] = instruction;  // a later one of the same name wins
    commandNames_.push_back(instruction.name());
  }
}

void TextMessageBubble::applyColors() {
  if (!rich_) return;
  rich_->setParams(richParams());
}

RichMessageText::Params TextMessageBubble::richParams() {
  const BubbleColors colors = bubbleColors(own_, ui::palette());
  RichMessageText::Params params;
  params.text = bubbleText(message_.content.text());
  params.textColor = colors.text;
  params.commandNames = commandNames_;
  params.onCommandTap = [this](const std::string& command) { onInstructionTap(command); };
  params.linkColor = colors.command;
  params.onSelectionChanged = [this](int a, int b) {
    selectionStart_ = std::min(a, b);
    selectionEnd_ = std::max(a, b);
  };
  return params;
}

Gtk::Widget* TextMessageBubble::buildQuote() {
  // The text bubble's quote menu is the toolbar kind.
  auto* region = Gtk::make_managed<app::MenuRegion>();
  region->setItems({app::MenuRegionItem::button(kLocateQuoteTitle)});
  region->onItemSelected = [message = message_](const app::MenuRegionItem& item) {
    onQuoteMenuSelected(item.title, message);
  };
  region->add(
      *Gtk::make_managed<QuotedMessagePreview>(message_, sentFromThisDevice(container_, message_)));
  region->set_halign(own_ ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  return region;
}

void TextMessageBubble::copyTextSelection() {
  const std::string& text = message_.content.text();
  int end = selectionEnd_;
  // The label holds the cut text: a selection that reaches its "…" goes on to the end.
  if (wholeText_ && end >= static_cast<int>(g_utf8_strlen(bubbleText(text).c_str(), -1))) {
    end = static_cast<int>(g_utf8_strlen(text.c_str(), -1));
  }
  copyWithToast(selectedText(text, selectionStart_, end)).detach();
}

void TextMessageBubble::onInstructionTap(const std::string& command) {
  auto it = commands_.find(command);
  if (it == commands_.end()) return;
  core::InstructionClickEvent event;
  event.instruction = it->second;
  core::fireEvent(std::move(event));
}

}  // namespace chat
