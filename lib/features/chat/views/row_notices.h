// The small lines under a message's content: the resend offer of a failed own message, the
// message's tip notice and the mark of an edited message, and the one-line notice that
// stands in for a recalled message. Each builder returns a managed widget.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>

#include <cstdint>
#include <string>

#include "ui/theme/palette.h"

namespace Gtk {
class Button;
class Label;
}  // namespace Gtk

namespace core {
class Container;
struct MessageItem;
}  // namespace core

namespace ui {
class TapArea;
}

namespace chat {

inline constexpr char kResendText[] = "重新发送";
inline constexpr char kEditedText[] = "已编辑";
inline constexpr ui::Argb kResendIconColor = 0xFFF44336;

// The icons of these lines, drawn in the widget's CSS colour.
class NoticeIcon : public Gtk::DrawingArea {
 public:
  enum class Kind { failed, info, dropDown };
  NoticeIcon(Kind kind, int size);
  Kind kind() const { return kind_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Kind kind_;
};

// "  " + name + " 在 " + the recall time + " 撤回一条消息".
std::string recallNoticeText(const std::string& shownName, std::int64_t isRecall);

// The recalled message's line: a 20-pixel avatar and the notice, centred.
class RecallLine : public Gtk::Box {
 public:
  RecallLine(Gtk::Widget* avatar, const std::string& text);
  Gtk::Label& label() { return *label_; }

 private:
  Gtk::Label* label_ = nullptr;
};

// The failed icon and "重新发送", aligned to the end; the button resends through the slot.
class ResendRow : public Gtk::Box {
 public:
  ResendRow(const core::MessageItem& message, int index);
  Gtk::Button& button() { return *button_; }

 private:
  Gtk::Button* button_ = nullptr;
};
Gtk::Widget* buildResendRow(const core::MessageItem& message, int index);

// The tip under a message: an info icon and the text in an orange box, in the light or the
// dark shades of the theme.
class TipNotice : public Gtk::Box {
 public:
  explicit TipNotice(const std::string& text);
  Gtk::Label& label() { return *label_; }

 private:
  Gtk::Label* label_ = nullptr;
};
Gtk::Widget* buildTipNotice(const std::string& text);

// "已编辑" and a drop-down arrow; a tap shows the message's edit history.
class EditedMark : public Gtk::Box {
 public:
  explicit EditedMark(const std::string& msgId);
  ui::TapArea& tapArea() { return *tap_; }

 private:
  ui::TapArea* tap_ = nullptr;
};
Gtk::Widget* buildEditedMark(const std::string& msgId);

// The edit history dialog of a message, through its slot (nothing while it is empty).
void showEditHistory(Gtk::Widget& context, const std::string& msgId);

}  // namespace chat
