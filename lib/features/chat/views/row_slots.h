// What the quote preview and the tip, post and sticker rows open that is built elsewhere
// later: the video page, the two sticker dialogs and the message menu around a content
// view. A slot left empty does nothing (the menu slot: the content stays bare).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Gtk {
class Widget;
}

namespace core {
struct MessageItem;
}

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
  std::function<Gtk::Widget*(Gtk::Widget* content, const core::MessageItem& message)>
      wrapInMessageMenu;
};

RowSlots& rowSlots();

// `content` inside the message menu when the slot is filled, else `content` itself.
Gtk::Widget* withMessageMenu(Gtk::Widget* content, const core::MessageItem& message);

}  // namespace chat
