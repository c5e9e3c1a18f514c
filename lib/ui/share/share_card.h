// The picture card of the share dialog (220 x 310): on teal, a white box with the chat's
// name, the QR code of its homepage and a caption, the avatar over the box's top edge, and
// the application's icon and slogan below.
#pragma once

#include <gtkmm/overlay.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/share/qr_code.h"
#include "ui/share/share_text.h"

namespace ui {

inline constexpr int kShareCardWidth = 220;
inline constexpr int kShareCardHeight = 310;

class ShareCard : public Gtk::Overlay {
 public:
  ShareCard(std::string name, std::string avatarUrl, ShareChatType type, std::string homepage);
  const std::string& homepage() const { return homepage_; }

 private:
  bool paint(const Cairo::RefPtr<Cairo::Context>& cr);

  std::string name_;
  ShareChatType type_;
  std::string homepage_;
  QrMatrix qr_;
};

// Draws `widget` (shown and laid out) at `scale` times its size and encodes it as PNG;
// empty when it has no size or encoding fails.
std::vector<std::uint8_t> captureWidgetPng(Gtk::Widget& widget, double scale);

}  // namespace ui
