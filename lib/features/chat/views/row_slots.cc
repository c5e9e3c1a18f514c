/*
 * Holds the one shared set of row callbacks and leaves content bare when the menu slot is empty or
 * returns null.
 */
#include "features/chat/views/row_slots.h"

namespace chat {

RowSlots& rowSlots() {
  static RowSlots slots;
  return slots;
}

Gtk::Widget* withMessageMenu(core::Container& container, Gtk::Widget* content,
                             const core::MessageItem& message) {
  if (auto& wrap = rowSlots().wrapInMessageMenu) {
    if (Gtk::Widget* wrapped = wrap(container, content, message)) return wrapped;
  }
  return content;
}

}  // namespace chat
