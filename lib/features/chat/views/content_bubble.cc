/*
 * Builds a message body for whichever chat is open and builds it again when another opens. start()
 * subscribes to the open chat and makes the first build. rebuild() drops the old children, records
 * the chat's id and calls the derived buildFor(), which can pack its body with packInMessageMenu()
 * and packQuote(). A change that arrives while the bubble is unmapped only sets stale_, and
 * on_map() makes up for it.
 */
#include "features/chat/views/content_bubble.h"

#include "app/menus/context_menu_region.h"
#include "app/menus/menu_region.h"
#include "core/state/container.h"
#include "features/chat/message_media.h"
#include "features/chat/views/bubble_slots.h"
#include "features/chat/views/message_buttons.h"
#include "features/chat/views/quoted_message_preview.h"
#include "features/chat/views/row_slots.h"
#include "features/chat/views/text_bubble.h"
#include "features/chat/views/text_bubble_style.h"
#include "features/conversations/current_chat.h"
#include "ui/common/discard.h"

namespace chat {

namespace {
constexpr int kContentQuoteGap = 4;
}  // namespace

ContentBubble::ContentBubble(core::Container& container, core::MessageItem message,
                             nlohmann::json buttons)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      message_(std::move(message)),
      buttons_(std::move(buttons)),
      own_(message_.position == kOwnPosition) {
  set_halign(own_ ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  set_spacing(kContentQuoteGap);
}

ContentBubble::~ContentBubble() = default;

// Left to the derived constructor because rebuild() calls the pure virtual buildFor(), which the
// base constructor could not reach.
void ContentBubble::start() {
  chatSub_ = container_.get(conversations::currentChatProvider)
                 ->listen([this](const conversations::ConversationRow& chat) {
                   const std::string id = chat ? chat->chatId : std::string();
                   if (built_ && id == chatId_) return;
                   if (built_ && !get_mapped()) {
                     stale_ = true;
                     return;
                   }
                   rebuild();
                 });
  // Builds now unless the listener already did so during listen().
  if (!built_) rebuild();
}

void ContentBubble::on_map() {
  // chatId_ still names the chat of the last build, so going from A to B and back to A while
  // hidden costs no rebuild. This runs before the base on_map() so that new children are mapped
  // along with the box.
  if (stale_) {
    stale_ = false;
    const auto chat = conversations::currentChat(container_);
    if ((chat ? chat->chatId : std::string()) != chatId_) rebuild();
  }
  Gtk::Box::on_map();
}

void ContentBubble::rebuild() {
  // Goes first, while the children still exist; later the derived class's pointers would dangle.
  forgetChildren();
  ui::discardChildren(*this);
  menu_ = quote_ = nullptr;
  built_ = true;
  const conversations::ConversationRow chat = conversations::currentChat(container_);
  chatId_ = chat ? chat->chatId : std::string();
  if (!chat) return;  // nothing open: an empty box
  createdHere_ = sentFromThisDevice(container_, message_);
  buildFor(chat);
  show_all();
}

Gtk::Widget* ContentBubble::buttonsRow() {
  if (!buttons_.is_array() || buttons_.empty()) return nullptr;
  return Gtk::make_managed<MessageButtonsRow>(container_, message_, buttons_);
}

Gtk::Widget* ContentBubble::packInMessageMenu(Gtk::Widget* body,
                                              std::function<void()> copySelection) {
  // The first slot that is set supplies the menu. Only without either does copySelection get a
  // region of its own, and without that the bare body is packed.
  if (bubbleSlots().messageContextMenu) {
    menu_ = bubbleSlots().messageContextMenu(
        container_, body, [this]() -> const core::MessageItem& { return message_; },
        std::move(copySelection));
  } else if (rowSlots().wrapInMessageMenu) {
    menu_ = rowSlots().wrapInMessageMenu(container_, body, message_);
  } else if (copySelection) {
    auto* region = Gtk::make_managed<app::ContextMenuRegion>();
    region->set_visible_window(false);
    region->setItems({app::ContextMenuItem::entry(kCopyEntry, std::move(copySelection))});
    region->add(*body);
    menu_ = region;
  } else {
    menu_ = body;
  }
  menu_->set_halign(own_ ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  pack_start(*menu_, Gtk::PACK_SHRINK);
  return menu_;
}

void ContentBubble::packQuote(bool toolbarMenu) {
  if (message_.parentId.empty()) return;
  if (toolbarMenu) {
    auto* region = Gtk::make_managed<app::MenuRegion>();
    region->setItems({app::MenuRegionItem::button(kLocateQuoteTitle)});
    // Holds its own copy of the message, so the handler needs nothing of the bubble.
    region->onItemSelected = [message = message_](const app::MenuRegionItem& item) {
      onQuoteMenuSelected(item.title, message);
    };
    region->add(*Gtk::make_managed<QuotedMessagePreview>(message_, createdHere_));
    quote_ = region;
  } else {
    quote_ = buildLocatableQuote(message_, createdHere_);
  }
  quote_->set_halign(own_ ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  pack_start(*quote_, Gtk::PACK_SHRINK);
}

}  // namespace chat
