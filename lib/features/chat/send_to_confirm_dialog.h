// SendToConfirmDialog: asks before a dropped, picked or pasted file or image is sent into the
// open conversation. It shows the file (a picture preview for an image), its size and the
// conversation's name; "确 认" or the main Enter key closes it and runs onConfirm, "关 闭"
// closes it and runs onCancel, a click outside closes it and runs neither. It sends nothing
// itself.
//
//   chat::showSendToConfirmDialog(widget, {.conversation = item, .kind = "image",
//       .imagePath = path, .fileName = "a.png", .fileSize = 2048,
//       .onConfirm = [=] { upload(path); }});
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "features/conversations/conversation_item.h"
#include "ui/theme/palette.h"

namespace ui {
class DialogRoute;
}

namespace chat {

inline constexpr char kSendToPrefix[] = "发送到：";
inline constexpr char kSendToConfirmLabel[] = "确 认";
inline constexpr char kSendToCancelLabel[] = "关 闭";
inline constexpr char kSendToFileIcon[] = "images/home/home_file.png";
inline constexpr char kSendToImageKind[] = "image";
inline constexpr char kSendToFileKind[] = "file";

struct SendToConfirmArgs {
  conversations::ConversationItem conversation{};
  std::string kind = kSendToFileKind;  // "image" or "file"
  std::string imagePath{};             // the picture shown when kind is "image"
  std::string fileName{};
  std::int64_t fileSize = 0;
  std::function<void()> onConfirm{};
  std::function<void()> onCancel{};
  // The card's colour; none: the palette's surface.
  std::optional<ui::Argb> backgroundColor{};
};

// Decimal units: up to 1000000 bytes "<bytes/1000>K", above "<bytes/1000000>M", two decimals.
std::string sendToSizeText(std::int64_t bytes);

class SendToConfirmDialog : public Gtk::Box {
 public:
  // `close` closes the dialog; the actions run after it.
  SendToConfirmDialog(SendToConfirmArgs args, std::function<void()> close);

  void confirm();
  void cancel();

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void finish(const std::function<void()>& action);

  SendToConfirmArgs args_;
  std::function<void()> close_;
  bool done_ = false;
};

std::shared_ptr<ui::DialogRoute> showSendToConfirmDialog(Gtk::Widget& context,
                                                         SendToConfirmArgs args);

}  // namespace chat
