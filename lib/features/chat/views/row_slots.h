// What the message rows and their content views open that is built elsewhere later: the
// video page, the two sticker dialogs, the message menu around a content view, the resend
// of a failed message, the sender card, the edit history and the multi-select check box.
// A slot left empty does nothing (the menu slot: the content stays bare).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Gtk {
class Widget;
}

namespace core {
class Container;
struct MessageItem;
}  // namespace core

namespace chat {

struct RowSlots {
  // The full-window video player for an address.
  std::function<void(Gtk::Widget& context, const std::string& url)> openVideoViewer;
  // The dialog of a sticker pack, for a sticker that belongs to one.
  std::function<void(Gtk::Widget& context, const std::string& imageUrl, std::int64_t packId)>
      openStickerPack;
  // The dialog of a single sticker (add it to the user's own stickers).
  std::function<void(Gtk::Widget& context, const std::string& imageUrl,
                     const std::string& expressionId)>
      openStickerMessage;
  // Wraps a content view in the message's right-click menu; returns the managed widget to
  // place instead of `content`.
  std::function<Gtk::Widget*(core::Container& container, Gtk::Widget* content,
                             const core::MessageItem& message)>
      wrapInMessageMenu;
  // Sends a failed message of the user's own again; `index` is its place in the list.
  std::function<void(const core::MessageItem& message, int index)> resendMessage;
  // The sender's card for a press on an avatar, at the pointer (root-window coordinates).
  std::function<void(Gtk::Widget& avatar, const core::MessageItem& message, double rootX,
                     double rootY)>
      openSenderCard;
  // The dialog with the earlier versions of an edited message.
  std::function<void(Gtk::Widget& context, const std::string& msgId)> showEditHistory;
  // A row's multi-select check box was changed to `selected`.
  std::function<void(core::Container& container, const core::MessageItem& message, bool selected)>
      onRowCheckboxChanged;
  // "@Ta" on an avatar: puts a mention of the sender into the open chat's composer and
  // gives the composer the focus.
  std::function<void(core::Container& container, const std::string& chatId,
                     const std::string& label, const std::string& userId)>
      mentionInComposer;
};

RowSlots& rowSlots();

// `content` inside the message menu when the slot is filled, else `content` itself.
Gtk::Widget* withMessageMenu(core::Container& container, Gtk::Widget* content,
                             const core::MessageItem& message);

}  // namespace chat
