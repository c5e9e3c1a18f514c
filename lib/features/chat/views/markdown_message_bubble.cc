/*
 * Draws a Markdown message and runs a right-click menu of its own instead of the shared message
 * menu. buildFor creates the body and a menu region whose entries come from menuTitles, which
 * combines the message's side, the chat type and the user's current level. A chosen entry arrives
 * in onMarkdownMenuItem as a title and is matched against the same constants that built the list.
 * Some entries are handled there, while forward, quote and edit pass to runMenuEntry. Selected
 * text is kept in selection_ so that copying still works after the selection is gone.
 */
#include "features/chat/views/markdown_message_bubble.h"

#include "core/log/log.h"
#include "app/menus/context_menu_region.h"
#include "app/toast/toast.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/message_actions.h"
#include "features/chat/message_menu_actions.h"
#include "features/chat/multi_select.h"
#include "features/chat/selected_messages.h"
#include "features/chat/views/message_buttons.h"
#include "features/conversations/current_chat.h"
#include "ui/common/kit_css.h"
#include "ui/platform/clipboard.h"
#include "ui/text/block_selection.h"
#include "ui/text/markdown_view.h"
#include "features/chat/views/text_bubble.h"
#include "ui/theme/palette.h"

namespace chat {

namespace {

std::string markdownBubbleCss(const ui::AppPalette&) {
  return ".markdown-bubble { background-color: @surface; border-radius: 4px; padding: 0 10px; "
         "margin-top: 4px; }\n";
}

bool markdownDark() { return ui::appliedPaletteMode() == ui::ChatThemeMode::dark; }

}  // namespace

// The order here is the order on screen. The user's own message gets all eight entries; another's
// message in a group gets seven at level 1 (recall but no edit) and six at level 0.
std::vector<std::string> markdownMenuTitles(bool own, bool group, int userLevel) {
  std::vector<std::string> titles{kCopyEntry, kCopyAllEntry, kQuoteEntry, kForwardEntry,
                                  kMultiSelectEntry};
  if (own) titles.push_back(kEditEntry);
  if (own || (group && userLevel > 0)) titles.push_back(kRecallEntry);
  titles.push_back(kDeleteEntry);
  return titles;
}

MarkdownMessageBubble::MarkdownMessageBubble(core::Container& container,
                                             core::MessageItem message, nlohmann::json buttons)
    : ContentBubble(container, std::move(message), std::move(buttons)) {
  ui::ensureKitCss("chat-markdown-bubble", markdownBubbleCss);
  get_style_context()->add_class("markdown-bubble-column");
  start();
}

// Reads the chat and the level anew on each call. Without an open chat the list is empty.
std::vector<std::string> MarkdownMessageBubble::menuTitles() const {
  const auto chat = conversations::currentChat(container_);
  if (!chat) return {};
  const int level = container_.get(chatInfoProvider, chat->chatId)->state().myLevel;
  return markdownMenuTitles(own_, chat->chatType == proto::CT_GROUP, level);
}

void MarkdownMessageBubble::buildFor(const conversations::ConversationRow& chat) {
  // The body is about to be replaced, so a selection from the old one must not be offered for
  // copying.
  selection_.clear();
  group_ = chat->chatType == proto::CT_GROUP;
  // Links go to the app's link opener (the kit's process-wide handler).
  body_ = Gtk::make_managed<ui::MarkdownBody>(message_.content.text(), markdownDark());
  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  frame->get_style_context()->add_class("markdown-bubble");
  frame->pack_start(*body_, Gtk::PACK_SHRINK);
  if (Gtk::Widget* row = buttonsRow()) frame->pack_start(*row, Gtk::PACK_SHRINK);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->pack_start(*frame, Gtk::PACK_SHRINK);
  auto* region = Gtk::make_managed<app::ContextMenuRegion>();
  region->set_visible_window(false);
  // The entries follow the level the chat information holds when the menu opens.
  region->signal_button_press_event().connect(
      [this, region](GdkEventButton*) {
        // Connected to run before the region's default press handler, so the entries are fresh
        // before that handler sees the press. Returning false lets the press travel on; true would
        // stop it here.
        std::vector<app::ContextMenuItem> items;
        for (const std::string& title : menuTitles()) items.push_back(app::ContextMenuItem::entry(title));
        region->setItems(std::move(items));
        return false;
      },
      false);
  // Fills the region once at build time too, so that it holds entries before the first press.
  std::vector<app::ContextMenuItem> items;
  for (const std::string& title : menuTitles()) items.push_back(app::ContextMenuItem::entry(title));
  region->setItems(std::move(items));
  region->onItemSelected = [this](const app::ContextMenuItem& item) { onMarkdownMenuItem(item); };
  region->onDismissed = [] { core::appLog("onDismissed"); };
  region->add(*column);
  // This bubble sets menu_ itself because it builds its own region and does not call
  // packInMessageMenu.
  menu_ = region;
  region->set_halign(own_ ? Gtk::ALIGN_END : Gtk::ALIGN_START);
  pack_start(*region, Gtk::PACK_SHRINK);
  packQuote(false);
}

// Reads the live selection when called and keeps the earlier text if nothing is selected now.
// After forgetChildren, body_ is null and just the stored text is left.
std::string MarkdownMessageBubble::storedSelection() {
  if (body_) {
    std::string now = body_->selection().selectedText();
    if (!now.empty()) selection_ = std::move(now);
  }
  return selection_;
}

// The entry is recognised by its label, so a title added to markdownMenuTitles needs a branch here
// or choosing it does nothing. The chat is looked up again because it may have changed since the
// menu was filled; without one no entry runs, copying included.
void MarkdownMessageBubble::onMarkdownMenuItem(const app::ContextMenuItem& item) {
  const std::string& title = item.label();
  const auto chat = conversations::currentChat(container_);
  if (!chat) return;
  const std::string& text = message_.content.text();
  if (title == kCopyAllEntry) {
    // Copies the Markdown source as stored in the message, whatever is selected.
    copyWithToast(text).detach();
  } else if (title == kCopyEntry) {
    // Nothing selected copies the whole text, never an empty one over the clipboard.
    std::string selected = storedSelection();
    ui::copyText(selected.empty() ? text : std::move(selected)).detach();
  } else if (title == kMultiSelectEntry) {
    app::closeAllToasts();
    const int level = container_.get(chatInfoProvider, chat->chatId)->state().myLevel;
    // The message is selected before the mode is switched on, so whatever reacts to the mode finds
    // it already in the selection.
    container_.get(selectedMessagesProvider)->selectMessage(message_, level);
    container_.get(multiSelectModeProvider)->set(true);
  } else if (title == kForwardEntry || title == kQuoteEntry || title == kEditEntry) {
    // The message menu's own 转发, 引用 and 编辑.
    MessageMenuContext context;
    // The context carries all that runMenuEntry needs: the container, this bubble as anchor, the
    // chat, the user's level at this moment and the message.
    context.container = &container_;
    context.anchor = this;
    context.chat = chat;
    context.myLevel = container_.get(chatInfoProvider, chat->chatId)->state().myLevel;
    context.message = message_;
    runMenuEntry(context, title);
  } else if (title == kRecallEntry) {
    recallMessage(*this, container_, chat, message_.msgId).detach();
  } else if (title == kDeleteEntry) {
    // Unlike the recall above, deletion is not given this widget, just the container, the chat and
    // the message id.
    deleteMessageWithoutAsking(container_, chat, message_.msgId).detach();
  }
}

}  // namespace chat
