// SenderNameTag: the sender's name in a message header, red with a sweeping shine for
// members, grey otherwise.
#pragma once

#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <string>

namespace ui {
class ShineEffect;
}

namespace chat {

inline constexpr unsigned kMemberNameColor = 0xFFF44336;
inline constexpr unsigned kPlainNameColor = 0xFF9E9E9E;

class SenderNameTag : public Gtk::Overlay {
 public:
  SenderNameTag(const std::string& name, bool member);

  Gtk::Label& label() { return label_; }
  bool member() const { return member_; }
  // The shine over a member's name; null for everyone else.
  ui::ShineEffect* shine() const { return shine_; }

 private:
  Gtk::Label label_;
  bool member_;
  ui::ShineEffect* shine_ = nullptr;
};

}  // namespace chat
