// ImageMessageBubble: a picture message: its thumbnail on the card surface, the upload
// overlay while the user's own picture uploads, the bot buttons under it, the message menu
// around it and the quote below; a tap opens the chat's image gallery at this picture.
// VideoMessageBubble: a video message: its thumbnail (a tap opens the video page), the
// upload overlay, the bar of a running download and the bot buttons. Main loop only.
#pragma once

#include "features/chat/views/content_bubble.h"

namespace Gtk {
class DrawingArea;
}

namespace chat {

class UploadOverlay;

inline constexpr int kImageBubbleMaxWidth = 200;
inline constexpr int kVideoBubbleMaxWidth = 240;
inline constexpr int kVideoDownloadBarHeight = 4;

class ImageMessageBubble : public ContentBubble {
 public:
  ImageMessageBubble(core::Container& container, core::MessageItem message, nlohmann::json buttons);

  // Runs the tap: the gallery of the chat's loaded pictures at this one.
  void openGallery();
  UploadOverlay* uploadOverlay() const { return overlay_; }
  Gtk::Widget* media() const { return media_; }

 protected:
  void buildFor(const conversations::ConversationRow& chat) override;
  void forgetChildren() override { overlay_ = nullptr, media_ = nullptr; }

 private:
  UploadOverlay* overlay_ = nullptr;
  Gtk::Widget* media_ = nullptr;
};

// The width of the download bar for a progress in per cent: progress × 240 / 100, shown
// only when above 0 and at most 240; 0 means no bar.
int videoDownloadBarWidth(double progress);

class VideoMessageBubble : public ContentBubble {
 public:
  VideoMessageBubble(core::Container& container, core::MessageItem message, nlohmann::json buttons);

  void openViewer();
  UploadOverlay* uploadOverlay() const { return overlay_; }
  Gtk::Widget* media() const { return media_; }
  // The width of the download bar shown now (0: none).
  int downloadBarWidth() const { return barWidth_; }

 protected:
  void buildFor(const conversations::ConversationRow& chat) override;
  void forgetChildren() override { overlay_ = nullptr, media_ = nullptr, bar_ = nullptr; }

 private:
  void showProgress();

  UploadOverlay* overlay_ = nullptr;
  Gtk::Widget* media_ = nullptr;
  Gtk::DrawingArea* bar_ = nullptr;
  int barWidth_ = 0;
  core::Subscription progressSub_;
};

}  // namespace chat
