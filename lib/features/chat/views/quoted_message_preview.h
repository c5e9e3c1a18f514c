// QuotedMessagePreview: under a reply, the quote text and, for a quoted video or image, a
// thumbnail that opens it. The rows build it only for an item with a parentId.
//
//   auto* quote = Gtk::make_managed<chat::QuotedMessagePreview>(item);
//   auto* menuQuote = chat::buildLocatableQuote(item);   // with "定位到消息位置"
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

#include "core/models/message_item.h"

namespace ui {
class TapArea;
}

namespace chat {

class VideoThumbnail;

// What the quote shows once the quoted message was recalled.
inline constexpr char kRecalledQuoteText[] = "已撤回消息";
inline constexpr char kLocateQuoteTitle[] = "定位到消息位置";

class QuotedMessagePreview : public Gtk::Box {
 public:
  // `sentFromThisDevice`: the reply is one this device sent, whose quote may name a file
  // here (message_media.h); any other quote shows web addresses only.
  explicit QuotedMessagePreview(const core::MessageItem& message, bool sentFromThisDevice = false);

  Gtk::Label& text() { return text_; }
  // The quoted video's thumbnail, or null.
  VideoThumbnail* video() const { return video_; }
  // The tappable image thumbnail, or null.
  ui::TapArea* image() const { return image_; }

  // What a tap on the thumbnail does.
  void openImage();
  void openVideo();

 private:
  Gtk::Label text_;
  bool sentFromThisDevice_;
  std::string imageUrl_;
  std::string videoUrl_;
  VideoThumbnail* video_ = nullptr;
  ui::TapArea* image_ = nullptr;
};

// The quote menu's answer: "定位到消息位置" asks the chat list to locate the quoted message
// (MsgLocationEvent with index -1 and the item's parentId); other titles do nothing.
void onQuoteMenuSelected(const std::string& title, const core::MessageItem& message);

// The preview inside a right-click menu with the one entry "定位到消息位置".
Gtk::Widget* buildLocatableQuote(const core::MessageItem& message, bool sentFromThisDevice = false);

}  // namespace chat
