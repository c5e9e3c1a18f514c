// Small parts the bot console's dialogs share: the header, the arrow image, a secret value
// shown masked with reveal and copy buttons, and the copy itself.
#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <string>

#include "core/async/task.h"

namespace Gtk {
class Button;
class Image;
class Label;
class Window;
}  // namespace Gtk

namespace bots {

inline constexpr char kRightArrowAsset[] = "images/dashboard/dashboard_right_arrow.png";
inline constexpr char kCopiedToast[] = "已复制";

// The title at the left; `extra` (may be null) and the close icon button at the right.
Gtk::Widget* consoleHeader(const std::string& title, Gtk::Widget* extra,
                           std::function<void()> onClose);

// A flat header button: an optional icon before the label.
Gtk::Button* headerTextButton(const std::string& label, const char* icon);

// The right-arrow image of the console's rows and cards (16 by 16).
Gtk::Widget* rightArrow();

// The window `widget` is in, or null.
Gtk::Window* windowOf(Gtk::Widget& widget);

// Copies the full text; the toast ("已复制") only once it is on the clipboard.
core::Task<void> copyWithToast(std::string text, std::string toast = kCopiedToast);

// A value that shows masked until its reveal button is pressed; the copy button copies
// the full value whichever way it shows.
class SecretValue : public Gtk::Box {
 public:
  // `field`: drawn as a read-only input field; otherwise a plain one-line value.
  explicit SecretValue(bool field);

  void setValue(const std::string& full, const std::string& masked);
  void setRevealed(bool revealed);
  bool revealed() const { return revealed_; }
  const std::string& value() const { return full_; }
  std::string shownText() const;
  void copy();

 private:
  void refresh();

  std::string full_;
  std::string masked_;
  bool revealed_ = false;
  Gtk::Label* label_ = nullptr;
  Gtk::Button* reveal_ = nullptr;
  Gtk::Image* revealIcon_ = nullptr;
};

}  // namespace bots
