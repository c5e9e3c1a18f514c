// MessageShareImageList: the selected messages drawn one under the other as they look in the
// chat (avatar, sender line, bubble, recall line, tip), all rows built at once, in a column
// that is the share picture's capture boundary, inside a scroll area that starts at its end.
// Unlike the chat's rows: no check box or selection background, avatars without tap or menu
// (and, in a group, only once the address book is loaded), an own message in a group named
// by its nickname, and file, post and sticker bubbles of the list's own. The post bubble's
// menu is built here; the file and sticker menus and taps come from
// messageMenuSlots().shareListMenusByType / shareListTaps. The list follows the selection,
// the open chat and its information. Main loop only.
//
//   auto* list = Gtk::make_managed<chat::MessageShareImageList>(container);
//   chat::saveShareImage(list->captureBoundary()).detach();
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/menus/context_menu_region.h"
#include "core/models/message_item.h"
#include "core/state/subscription.h"
#include "features/chat/message_menu_slots.h"

namespace core {
class Container;
}

namespace chat {

struct ChatInfo;

inline constexpr int kShareFileBubbleWidth = 220;
inline constexpr char kShareFileIcon[] = "images/home/home_file.png";

// The menu (and the tap target) of one of the list's own bubbles: its entries and action
// come from the table `tableOf` answers when the menu opens (null: no menu).
class ShareListMenu : public app::ContextMenuRegion {
 public:
  using TableOf = std::function<const TypeMessageMenu*()>;
  ShareListMenu(core::Container& container, Gtk::Widget* child, core::MessageItem message,
                TableOf tableOf);

  // What the menu would offer now, and a choice as the menu runs it.
  std::vector<std::string> entriesNow() const;
  void choose(const std::string& title);
  // The bubble's tap: shareListTaps' entry of its type (nothing without one).
  void tap();

 private:
  std::optional<MessageMenuContext> contextNow() const;

  core::Container& container_;
  core::MessageItem message_;
  TableOf tableOf_;
};

// The post bubble's menu: the post entries; 多选 does nothing here.
const TypeMessageMenu& sharePostMenu();

// An avatar without tap or menu: empty without an open chat; another's (`other`) in a group
// drawn once the address book has a value; else at once.
class ShareAvatar : public Gtk::Box {
 public:
  ShareAvatar(core::Container& container, std::string avatarUrl, int size, bool other);
  Gtk::Widget* picture() const { return picture_; }

 private:
  void showIfReady();

  core::Container& container_;
  std::string avatarUrl_;
  int size_;
  bool group_ = false;
  Gtk::Widget* picture_ = nullptr;
  core::Subscription bookSub_;
};

// The list's own bubbles (managed).
Gtk::Widget* buildShareFileBubble(core::Container& container, const core::MessageItem& message);
Gtk::Widget* buildSharePostBubble(core::Container& container, const core::MessageItem& message);
Gtk::Widget* buildShareStickerBubble(core::Container& container, const core::MessageItem& message);

// The row of one message (managed): a tip's row, an empty box without an open chat, the
// recall line, or avatar and content column.
Gtk::Widget* buildShareRow(core::Container& container, const core::MessageItem& message,
                           int index);

class MessageShareImageList : public Gtk::ScrolledWindow {
 public:
  explicit MessageShareImageList(core::Container& container);

  // The column of rows, the whole of which the share picture captures.
  Gtk::Box& captureBoundary() { return column_; }
  // The rows shown, in selection order.
  std::vector<Gtk::Widget*> rows() const;

 private:
  void rebuild();
  void watchChat();
  void keepAtEnd();

  core::Container& container_;
  Gtk::Box column_;
  bool userScrolled_ = false;
  core::Subscription selectionSub_;
  core::Subscription chatSub_;
  core::Subscription infoSub_;
};

}  // namespace chat
