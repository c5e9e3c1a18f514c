#include "features/chat/views/chat_body.h"

#include <gtkmm.h>

#include "app/neighbours/bot_boards.h"
#include "app/shell/chat_layout.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/multi_select.h"
#include "features/chat/views/chat_banners.h"
#include "features/chat/views/chat_header.h"
#include "features/chat/views/chat_message_list.h"
#include "features/conversations/risk_warning.h"
#include "ui/common/discard.h"

namespace chat {

namespace {

constexpr double kTopWeight = 0.82;    // the bottom area's 0.18
constexpr double kTopWeightMin = 0.5;  // the bottom area at most half the height
constexpr double kToolbarHeight = 44;  // the composer's toolbar under its input
constexpr int kAnchoredGap = 8;

Gtk::Widget* divider() {
  auto* line = Gtk::make_managed<Gtk::Box>();
  line->get_style_context()->add_class("chat-divider");
  line->set_size_request(-1, 1);
  return line;
}

// The list follows the open chat by itself. Owned by the body and deleted before the
// widgets around it, so that its own clean-up still finds its children.
std::unique_ptr<Gtk::Widget> buildMessageListFor(core::Container& container, const ChatRef&) {
  return std::make_unique<ChatMessageList>(container);
}

Gtk::Widget* slotWidget(const ChatPageSlots::WidgetOf& slot, core::Container& container,
                        const ChatRef& chat) {
  return slot ? slot(container, chat) : nullptr;
}

void clear(Gtk::Box& box) { ui::discardChildren(box); }

}  // namespace

MessageAreaPlacement placeMessageArea(bool boardExpanded, bool boardsEmpty, bool llmOpen) {
  using Anchored = MessageAreaPlacement::Anchored;
  MessageAreaPlacement p;
  p.boardOnTop = boardExpanded;
  p.llmOnTop = llmOpen && (!boardExpanded || boardsEmpty);
  if (!boardExpanded) {
    p.anchored = llmOpen ? Anchored::board : Anchored::llmAndBoard;
  } else if (boardsEmpty && llmOpen) {
    p.anchored = Anchored::nothing;
  } else {
    p.anchored = Anchored::llm;
  }
  return p;
}

bool showsMuteBanner(const ChatRef& chat, const ChatInfo& info) {
  return chat.chatType == proto::CT_GROUP && info.isGagging.value_or(0) >= 1;
}

ChatBody::ChatBody(core::Container& container, ChatRef chat,
                   app::ChatLayoutNotifier* layoutOverride)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      container_(container),
      chat_(std::move(chat)),
      layoutOverride_(layoutOverride),
      split_(Gtk::ORIENTATION_VERTICAL, kTopWeightMin, kTopWeight),
      top_(Gtk::ORIENTATION_VERTICAL),
      headerArea_(Gtk::ORIENTATION_VERTICAL),
      stripArea_(Gtk::ORIENTATION_VERTICAL),
      topPanels_(Gtk::ORIENTATION_VERTICAL),
      anchored_(Gtk::ORIENTATION_HORIZONTAL, kAnchoredGap),
      menuBarArea_(Gtk::ORIENTATION_VERTICAL),
      bottomArea_(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("chat-body");
  split_.get_style_context()->add_class("chat-split");

  top_.pack_start(headerArea_, Gtk::PACK_SHRINK);
  top_.pack_start(stripArea_, Gtk::PACK_SHRINK);
  top_.pack_start(*divider(), Gtk::PACK_SHRINK);
  top_.pack_start(topPanels_, Gtk::PACK_SHRINK);
  messageList_ = buildMessageListFor(container_, chat_);
  messageList_->show();
  messageList_->set_hexpand(true);
  messageList_->set_vexpand(true);
  stack_.add(*messageList_);
  for (const auto* slot : {&chatPageSlots().instructionPanel, &chatPageSlots().mentionPopup}) {
    if (Gtk::Widget* w = slotWidget(*slot, container_, chat_)) stack_.add_overlay(*w);
  }
  // The collapsed forms hang from the top-left edge of the message list; the row is only as
  // large as they are, so it takes no input from the list around it.
  anchored_.set_valign(Gtk::ALIGN_START);
  anchored_.set_halign(Gtk::ALIGN_START);
  stack_.add_overlay(anchored_);
  top_.pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  if (Gtk::Widget* bar = slotWidget(chatPageSlots().botMenuBar, container_, chat_)) {
    menuBarArea_.pack_start(*bar, Gtk::PACK_SHRINK);
  }
  top_.pack_start(menuBarArea_, Gtk::PACK_SHRINK);
  top_.pack_start(*divider(), Gtk::PACK_SHRINK);

  bottomArea_.get_style_context()->add_class("chat-bottom-area");
  split_.pack1(top_, true, true);
  // Never below its own minimum: a composer with an instruction row and the toolbar can need
  // more than its share of a short window, and the list gives way rather than the toolbar
  // being cut off at the window's edge.
  split_.pack2(bottomArea_, false, false);
  split_.onRestored = [this](int height) {
    if (auto* l = layout()) l->setComposerHeight(height * (1 - kTopWeight) - kToolbarHeight);
  };
  split_.onDragged = [this](int height, double bottomWeight) {
    if (auto* l = layout()) l->setComposerHeight(height * bottomWeight - kToolbarHeight);
  };
  split_.setWeightRule([](int) { return kTopWeight; });
  pack_start(split_, Gtk::PACK_EXPAND_WIDGET);

  auto info = container_.get(chatInfoProvider, chat_.chatId);
  infoSub_ = info->listen([this](const ChatInfo& next) { onInfo(next); });
  riskSub_ = container_.get(conversations::riskWarningProvider)
                 ->listen([this](const conversations::RiskWarningState&) { showStrip(); });
  multiSub_ = container_.get(multiSelectModeProvider)->listen([this](const bool&) {
    showBottom();
    split_.restore();
  });
  boardSub_ = container_.get(app::botBoardProvider, chat_.chatId)
                  ->listen([this](const app::BotBoardState&) { placePanels(); });
  if (auto& watch = chatPageSlots().watchLlmParams) {
    llmSub_ = watch(container_, chat_.chatId, [this] { placePanels(); });
  }
  if (chat_.chatType == proto::CT_GROUP) {
    roomsSub_ =
        container_.get(groupLiveRoomsProvider, chat_.chatId)->listen([this](const LiveRoomList&) {
          showHeader();
        });
  }
  showHeader();
  showStrip();
  placePanels();
  showBottom();
  show_all();
}

ChatBody::~ChatBody() {
  stack_.remove();
  messageList_.reset();
}

app::ChatLayoutNotifier* ChatBody::layout() {
  return layoutOverride_ ? layoutOverride_ : app::chatLayoutOf(*this);
}

void ChatBody::onInfo(const ChatInfo&) {
  showHeader();
  showBottom();
  split_.restore();
}

void ChatBody::showHeader() {
  clear(headerArea_);
  const ChatInfo& info = container_.get(chatInfoProvider, chat_.chatId)->state();
  headerArea_.pack_start(*buildChatHeader(container_, chat_, info), Gtk::PACK_SHRINK);
}

void ChatBody::showStrip() {
  clear(stripArea_);
  if (Gtk::Widget* strip = buildRiskWarningStrip(container_, chat_)) {
    stripArea_.pack_start(*strip, Gtk::PACK_SHRINK);
  }
}

void ChatBody::placePanels() {
  const auto& board = container_.get(app::botBoardProvider, chat_.chatId)->get();
  auto& slots = chatPageSlots();
  const bool llmOpen = !slots.llmPanelOpen || slots.llmPanelOpen(container_, chat_.chatId);
  const MessageAreaPlacement p = placeMessageArea(board.expanded, board.boards.empty(), llmOpen);
  // The elements follow their own state; they are built again only where they move, so a
  // value typed into the parameter panel keeps its field.
  if (placed_ && *placed_ == p) return;
  placed_ = p;
  clear(topPanels_);
  clear(anchored_);
  auto put = [this](const ChatPageSlots::WidgetOf& slot, Gtk::Box& into) {
    if (Gtk::Widget* w = slotWidget(slot, container_, chat_)) {
      into.pack_start(*w, Gtk::PACK_SHRINK);
      w->show();
    }
  };
  if (p.boardOnTop) put(slots.botBoardView, topPanels_);
  if (p.llmOnTop) put(slots.llmParamPanel, topPanels_);
  using Anchored = MessageAreaPlacement::Anchored;
  if (p.anchored == Anchored::llm || p.anchored == Anchored::llmAndBoard) {
    put(slots.llmParamPanel, anchored_);
  }
  if (p.anchored == Anchored::board || p.anchored == Anchored::llmAndBoard) {
    put(slots.botBoardView, anchored_);
  }
}

void ChatBody::showBottom() {
  const ChatInfo& info = container_.get(chatInfoProvider, chat_.chatId)->state();
  const Bottom next = showsMuteBanner(chat_, info)                     ? Bottom::muteBanner
                      : container_.get(multiSelectModeProvider)->get() ? Bottom::multiSelectBar
                                                                       : Bottom::composer;
  // The composer and the bar read the chat themselves: a new information record keeps them
  // (and the composer's caret); the banner shows the record's mute time, so it is rebuilt.
  if (next == bottom_ && next != Bottom::muteBanner) return;
  bottom_ = next;
  clear(bottomArea_);
  auto& slots = chatPageSlots();
  if (next == Bottom::muteBanner) {
    bottomArea_.pack_start(*buildMuteBanner(container_, chat_, info), Gtk::PACK_EXPAND_WIDGET);
  } else if (next == Bottom::multiSelectBar) {
    if (Gtk::Widget* bar = slotWidget(slots.multiSelectBar, container_, chat_)) {
      bottomArea_.pack_start(*bar, Gtk::PACK_EXPAND_WIDGET);
    }
  } else {
    if (Gtk::Widget* input = slotWidget(slots.composerInputArea, container_, chat_)) {
      bottomArea_.pack_start(*input, Gtk::PACK_EXPAND_WIDGET);
    }
    if (Gtk::Widget* toolbar = slotWidget(slots.composerToolbar, container_, chat_)) {
      bottomArea_.pack_start(*toolbar, Gtk::PACK_SHRINK);
    }
  }
  bottomArea_.show_all();
}

}  // namespace chat
