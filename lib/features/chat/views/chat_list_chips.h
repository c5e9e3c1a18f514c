// The chips floating over the chat message list's lower right corner: "最新消息" (back to
// the newest messages) and one "提到你" chip per unseen mention, stacked so that the chip
// of the newest record lies on top. Both are stadium-shaped, accent on a light accent
// background. Main loop only.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/fixed.h>

#include <functional>
#include <vector>

#include "core/proto/conversation.pb.h"

namespace chat {

// The chips' stylesheet and the list's (page background, 6 px scroll bar).
void addChatListCss();

class NewestMessageChip : public Gtk::Button {
 public:
  NewestMessageChip();
};

class MentionChips : public Gtk::Fixed {
 public:
  MentionChips();

  // One chip per record, in record order (the last on top); none for no records.
  void setRecords(const std::vector<proto::AtRecord>& records);
  // A tap on any chip takes the newest record.
  std::function<void()> onTap;

  int chipCount() const { return static_cast<int>(chips_.size()); }
  // The height the list gives up at its bottom while chips show, so that they float below
  // the newest message instead of over its text and its 重新发送 link: the stack, its
  // margin to the bottom and a gap above it. 0 without chips.
  int reservedHeight() const;
  // The chip drawn on top (the last record's), or null.
  Gtk::Button* topChip() const { return chips_.empty() ? nullptr : chips_.back(); }

 private:
  void tapped();

  std::vector<Gtk::Button*> chips_;
};

}  // namespace chat
