// MessageContextMenu: the right-click menu around a message's bubble. Nothing is built per
// row: when the menu opens it reads the message the bubble shows then, the open chat and
// that chat's information (the user's level), and asks for the entries of that moment, so a
// recycled row, a chat switch or a level change are always followed. An empty entry list
// opens nothing; so does a right-click while no chat is open. Main loop only.
//
//   auto* menu = Gtk::make_managed<chat::MessageContextMenu>(
//       container, bubble, [this]() -> const core::MessageItem& { return message_; },
//       [this] { copyTextSelection(); });
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/menus/context_menu_region.h"
#include "core/models/message_item.h"
#include "features/chat/message_menu_slots.h"

namespace core {
class Container;
}

namespace chat {

class MessageContextMenu : public app::ContextMenuRegion {
 public:
  using MessageSource = std::function<const core::MessageItem&()>;

  // `child` is a managed widget, added here.
  MessageContextMenu(core::Container& container, Gtk::Widget* child, MessageSource message,
                     std::function<void()> onCopySelection = {});
  // A row that never shows another message keeps its own copy.
  MessageContextMenu(core::Container& container, Gtk::Widget* child, core::MessageItem message,
                     std::function<void()> onCopySelection = {});

  // The entries a right-click would offer now.
  std::vector<std::string> entriesNow() const;
  // Runs the entry as the menu does when it is chosen, for the message it opened on (or the
  // current one when it did not open).
  void choose(const std::string& title);

 private:
  std::optional<MessageMenuContext> contextNow() const;

  core::Container& container_;
  MessageSource message_;
  std::function<void()> onCopySelection_;
  // What the menu opened on: the choice acts on that message even if the row moved on.
  std::optional<MessageMenuContext> opened_;
};

// The entries of `message` in a chat of `chatType` where the user has `myLevel`: the text,
// Markdown, HTML and post rules, else the content type's table of messageMenuSlots().
std::vector<std::string> menuEntriesFor(const core::MessageItem& message,
                                        proto::ChatType chatType, int myLevel);

}  // namespace chat
