#include "features/agent_cards/views/a2ui_message_bubble.h"

#include "core/state/container.h"
#include "features/agent_cards/agent_card_store.h"
#include "features/agent_cards/views/agent_card_item_view.h"
#include "features/agent_cards/views/agent_card_theme.h"
#include "features/chat/message_list.h"
#include "features/chat/views/message_context_menu.h"
#include "features/chat/views/quoted_message_preview.h"
#include "features/conversations/current_chat.h"
#include "ui/common/discard.h"

namespace agent_cards {

namespace {
constexpr char kCardOwnPosition[] = "right";
}  // namespace

A2uiMessageBubble::A2uiMessageBubble(core::Container& container, const core::MessageItem& message)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), container_(container), message_(message) {
  addAgentCardCss();
  get_style_context()->add_class("agent-card-bubble");
  // Items take the width the row allows; a narrower card keeps to its side.
  set_hexpand(true);
  set_halign(Gtk::ALIGN_FILL);
  if (!conversations::currentChat(container_)) return;
  cardBox_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  cardBox_->get_style_context()->add_class("agent-card");
  cardBox_->set_valign(Gtk::ALIGN_START);
  cardBox_->set_halign(message.position == kCardOwnPosition ? Gtk::ALIGN_END : Gtk::ALIGN_FILL);
  cardBox_->set_hexpand(true);
  // The menu covers the card and the quote under it; the quote has its own menu to locate
  // the quoted message.
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->pack_start(*cardBox_, Gtk::PACK_SHRINK);
  if (!message.parentId.empty()) {
    Gtk::Widget* quote = chat::buildLocatableQuote(message);
    quote->set_halign(message.position == kCardOwnPosition ? Gtk::ALIGN_END : Gtk::ALIGN_START);
    column->pack_start(*quote, Gtk::PACK_SHRINK);
  }
  menu_ = Gtk::make_managed<chat::MessageContextMenu>(
      container_, column, [this]() -> const core::MessageItem& { return newestMessage(); });
  pack_start(*menu_, Gtk::PACK_SHRINK);
  menu_->show_all();
  attach();
  // A row shown again after its chat was left finds the card built anew from the text.
  signal_map().connect([this] {
    if (card_ && card_->released()) attach();
  });
}

A2uiMessageBubble::~A2uiMessageBubble() { cardSub_.reset(); }

const core::MessageItem& A2uiMessageBubble::newestMessage() {
  // The row keeps its first record while the card grows; the list has the newest one.
  newest_ = message_;
  if (auto chat = conversations::currentChat(container_)) {
    if (auto listed = container_.get(chat::messageListProvider, chat->chatId)->findMessage(message_.msgId)) {
      newest_ = *listed;
    }
  }
  return newest_;
}

void A2uiMessageBubble::attach() {
  cardSub_.reset();
  for (auto& [key, view] : views_) ui::discardChild(*cardBox_, *view);
  views_.clear();
  card_ = container_.get(agentCardStoreProvider)->cardFor(message_);
  cardSub_ = card_->listen([this](const CardChange& change) { onChange(change); });
  syncItems();
}

std::vector<AgentCardItemView*> A2uiMessageBubble::itemViews() const {
  std::vector<AgentCardItemView*> out;
  for (const auto& [key, view] : views_) out.push_back(view);
  return out;
}

void A2uiMessageBubble::onChange(const CardChange& change) {
  if (change.kind == CardChange::Kind::textAppended && change.index < card_->items().size() &&
      change.index < views_.size()) {
    const auto& item = card_->items()[change.index];
    if (item.text) {
      views_[change.index].second->setText(*item.text);
      return;
    }
  }
  syncItems();
}

void A2uiMessageBubble::syncItems() {
  // Keys that stay the same for an item: its surface id, or for text the count of text
  // items before it (text items are never taken out).
  std::vector<std::string> keys;
  int texts = 0;
  for (const auto& item : card_->items()) {
    keys.push_back(item.surfaceId ? "s:" + *item.surfaceId : "t:" + std::to_string(texts++));
  }
  std::vector<std::pair<std::string, AgentCardItemView*>> next;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    AgentCardItemView* view = nullptr;
    for (auto& [key, old] : views_) {
      if (old && key == keys[i]) {
        view = std::exchange(old, nullptr);
        break;
      }
    }
    const auto& item = card_->items()[i];
    if (!view) {
      view = Gtk::make_managed<AgentCardItemView>(item, card_->controller());
      cardBox_->pack_start(*view, Gtk::PACK_SHRINK);  // the view shows itself, or not
    } else if (item.text) {
      view->setText(*item.text);
    }
    cardBox_->reorder_child(*view, static_cast<int>(i));
    next.emplace_back(keys[i], view);
  }
  for (auto& [key, old] : views_) {
    if (old) ui::discardChild(*cardBox_, *old);
  }
  views_ = std::move(next);
}

}  // namespace agent_cards
