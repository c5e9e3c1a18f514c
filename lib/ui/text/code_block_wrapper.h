// CodeBlockWrapper: a rendered code block with a copy button laid over its top-right
// corner while the pointer is over it; a language label comes before the button when the
// block names a language. A tap copies the code and shows a check mark for 2 seconds
// (each tap schedules its own return to the copy icon).
#pragma once

#include <gtkmm/eventbox.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async/clock.h"

namespace Gtk {
class Box;
class Image;
class Label;
class Overlay;
class Stack;
}  // namespace Gtk

namespace ui {

class TapArea;

class CodeBlockWrapper : public Gtk::EventBox {
 public:
  CodeBlockWrapper(Gtk::Widget* child, std::string code, std::string language, bool dark);
  ~CodeBlockWrapper() override;

  bool hovering() const { return hovering_; }
  void setHovering(bool h);
  // What a tap on the copy icon does.
  void copy();
  bool showsCheckMark() const { return checked_; }
  bool languageLabelShown() const;
  bool overlayShown() const;
  const std::string& code() const { return code_; }

 protected:
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;

 private:
  void showCheck(bool checked);
  void buildRow();

  std::string code_;
  std::string language_;
  bool dark_ = false;
  bool hovering_ = false;
  bool checked_ = false;
  Gtk::Overlay* overlay_ = nullptr;
  Gtk::Box* row_ = nullptr;
  Gtk::Label* languageLabel_ = nullptr;
  Gtk::Stack* icon_ = nullptr;
  std::vector<core::TimerHandle> resets_;
};

// MarkdownTableWrapper: the table in a horizontal scroll view with an always visible
// scrollbar and 20 pixels below the table.
Gtk::Widget* makeMarkdownTableWrapper(Gtk::Widget* table);

}  // namespace ui
