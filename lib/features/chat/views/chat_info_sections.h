// The sections and buttons of the chat information page's main panel, by chat type and the
// user's role, and the texts of the buttons' confirmations. Main loop only.
#pragma once

#include <string>

#include "features/chat/chat_info.h"
#include "features/conversations/conversation_item.h"

namespace Gtk {
class Box;
class Widget;
}  // namespace Gtk

namespace core {
class Container;
}

namespace chat {

// What the sections read: the open chat's row and record, and the page they act from.
struct InfoPageView {
  core::Container& container;
  Gtk::Widget& page;
  const ChatInfo& info;
  conversations::ConversationRow row;
  std::string chatId;
  proto::ChatType chatType = proto::CT_UNKNOWN;
};

// The delete or leave button's text by chat type, and its confirmation.
std::string deleteButtonText(proto::ChatType type);
std::string deleteConfirmText(proto::ChatType type);
// "确认恢复" for a stopped bot, else "确认停用".
std::string stopConfirmText(const ChatInfo& info);

// Appends the sections of the chat's type to `panel`, in the page's order.
void addInfoSections(Gtk::Box& panel, const InfoPageView& view);
// The conversation section alone (the notice bot's layout).
void addConversationSection(Gtk::Box& panel, const InfoPageView& view);
void addIntroductionSection(Gtk::Box& panel, const InfoPageView& view);
void addInfoButtons(Gtk::Box& panel, const InfoPageView& view);

}  // namespace chat
