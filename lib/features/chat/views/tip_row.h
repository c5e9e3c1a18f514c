// The tip row (a centred grey notice in the list instead of a message row) and the notice
// shown in place of content this client cannot draw.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

#include "core/models/message_item.h"

namespace chat {

inline constexpr char kUnsupportedContentText[] = "[版本过低，升级客户端查看消息]";

class TipRow : public Gtk::Box {
 public:
  explicit TipRow(const core::MessageItem& message);

  // The row's key in the list.
  const std::string& msgId() const { return msgId_; }
  Gtk::Label& timeLine() { return time_; }
  Gtk::Label& textLine() { return text_; }

 private:
  std::string msgId_;
  Gtk::Label time_;
  Gtk::Label text_;
};

// A whole row: no avatar, header, menu or check box, also in multi-select mode.
Gtk::Widget* buildTipRow(const core::MessageItem& message);

// The content view of a message of an unknown content type.
Gtk::Widget* buildUnsupportedContent();

}  // namespace chat
