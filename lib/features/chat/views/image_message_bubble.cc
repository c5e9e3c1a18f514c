/*
 * Builds the picture and video bubbles from widgets supplied through slot functions, so neither
 * class draws a thumbnail itself. Each buildFor wraps the thumbnail in an upload overlay tied to
 * the message id, adds a tap area and the bot buttons, and puts the result in the message menu.
 * Taps lead back through slots as well, to the gallery or to the video viewer. The video bubble
 * also listens to a progress map shared by the chat's downloads and resizes its bar from it. The
 * widget pointers are set in buildFor and nulled in forgetChildren.
 */
#include "features/chat/views/image_message_bubble.h"

#include <gtkmm/drawingarea.h>

#include "core/state/container.h"
#include "features/chat/message_media.h"
#include "features/chat/views/bubble_slots.h"
#include "features/chat/views/row_slots.h"
#include "features/chat/views/upload_overlay.h"
#include "features/conversations/current_chat.h"
#include "features/files/download_controller.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/theme/palette.h"

namespace chat {

namespace {

// Both bubble classes register this one sheet under the same key, so a rule for either belongs
// here.
std::string mediaBubbleCss(const ui::AppPalette&) {
  return ".image-bubble { background-color: @surface; border-radius: 4px; margin-top: 4px; }\n"
         ".video-bubble { margin-top: 4px; }\n"
         ".video-download-bar { background-color: @accent; }\n";
}

// Stands in when no thumbnail slot is installed, so the overlay still receives a real widget and
// not null.
Gtk::Widget* emptyMedia() { return Gtk::make_managed<Gtk::Box>(); }

}  // namespace

ImageMessageBubble::ImageMessageBubble(core::Container& container, core::MessageItem message,
                                       nlohmann::json buttons)
    : ContentBubble(container, std::move(message), std::move(buttons)) {
  ui::ensureKitCss("chat-media-bubbles", mediaBubbleCss);
  get_style_context()->add_class("image-bubble-column");
  start();
}

void ImageMessageBubble::buildFor(const conversations::ConversationRow&) {
  const proto::Content& c = message_.content;
  auto& make = bubbleSlots().imageThumbnail;
  // createdHere_ goes along with the address because an address naming a local path is treated
  // differently for messages from this device.
  media_ = make ? make(c.imageurl(), c.imagewidth(), c.imageheight(), createdHere_) : emptyMedia();
  overlay_ = Gtk::make_managed<UploadOverlay>(container_, message_.msgId, media_);
  auto* frame = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  frame->get_style_context()->add_class("image-bubble");
  frame->set_size_request(-1, -1);
  frame->pack_start(*overlay_, Gtk::PACK_SHRINK);
  if (Gtk::Widget* row = buttonsRow()) frame->pack_start(*row, Gtk::PACK_SHRINK);
  auto* tap = Gtk::make_managed<ui::TapArea>([this] { openGallery(); }, "查看图片");
  // Without a visible window the tap area paints no background of its own around the rounded
  // frame.
  tap->set_visible_window(false);
  tap->add(*frame);
  packInMessageMenu(tap);
  packQuote(false);
}

// Does nothing when no chat is open or no gallery slot is installed. The chat is looked up at the
// time of the tap, not kept from the build.
void ImageMessageBubble::openGallery() {
  const auto chat = conversations::currentChat(container_);
  auto& open = bubbleSlots().openImageGallery;
  if (!chat || !open) return;
  open(container_, *this, chat->chatId, chat->chatType, message_);
}

// The fraction is cut off, not rounded: 50 gives 120, 100 gives 240, and 0.4 gives 0.96 and so 0,
// no bar. 101 gives 242.4, which is over the limit and also yields 0.
int videoDownloadBarWidth(double progress) {
  const double width = progress * kVideoBubbleMaxWidth / 100;
  // Written as a negated comparison so that NaN, for which every comparison is false, also ends as
  // 0 and never reaches the cast.
  if (!(width > 0) || width > kVideoBubbleMaxWidth) return 0;
  return static_cast<int>(width);
}

VideoMessageBubble::VideoMessageBubble(core::Container& container, core::MessageItem message,
                                       nlohmann::json buttons)
    : ContentBubble(container, std::move(message), std::move(buttons)) {
  ui::ensureKitCss("chat-media-bubbles", mediaBubbleCss);
  get_style_context()->add_class("video-bubble-column");
  // The listener captures this and is set up before start(), so showProgress has to cope with bar_
  // still being null. The callback ignores the map it is given, since showProgress reads the
  // current one itself.
  progressSub_ = container_.get(files::chatDownloadProgressProvider)
                     ->listen([this](const files::ChatDownloadProgress&) { showProgress(); });
  start();
}

void VideoMessageBubble::buildFor(const conversations::ConversationRow&) {
  const proto::Content& c = message_.content;
  auto& make = bubbleSlots().videoThumbnail;
  // The thumbnail gets its own way to open the viewer, in addition to the tap area placed around
  // the overlay below.
  media_ = make ? make(c.videourl(), c.videoduration(), createdHere_, [this] { openViewer(); })
                : emptyMedia();
  overlay_ = Gtk::make_managed<UploadOverlay>(container_, message_.msgId, media_);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->get_style_context()->add_class("video-bubble");
  column->set_halign(Gtk::ALIGN_START);
  auto* tap = Gtk::make_managed<ui::TapArea>([this] { openViewer(); }, "播放视频");
  tap->set_visible_window(false);
  // The tap area holds just the overlay, not the whole column as in the picture bubble, so clicks
  // on the bar or the bot buttons do not start the video.
  tap->add(*overlay_);
  column->pack_start(*tap, Gtk::PACK_SHRINK);
  bar_ = Gtk::make_managed<Gtk::DrawingArea>();
  bar_->get_style_context()->add_class("video-download-bar");
  bar_->set_halign(Gtk::ALIGN_START);
  // Keeps a show_all() on a parent from revealing the bar while no download runs; showProgress
  // alone decides its visibility.
  bar_->set_no_show_all(true);
  column->pack_start(*bar_, Gtk::PACK_SHRINK);
  if (Gtk::Widget* row = buttonsRow()) column->pack_start(*row, Gtk::PACK_SHRINK);
  packInMessageMenu(column);
  // A download may already be under way when the bubble is built, so the bar is set once now
  // without waiting for the next change.
  showProgress();
}

// Runs on each change of the progress map, including changes for other messages, and after a
// build.
void VideoMessageBubble::showProgress() {
  if (!bar_) return;
  const files::ChatDownloadProgress& map =
      container_.get(files::chatDownloadProgressProvider)->get();
  const auto it = map.find(message_.msgId);
  // A message without an entry counts as 0 per cent, which gives width 0 and hides the bar.
  barWidth_ = videoDownloadBarWidth(it == map.end() ? 0 : it->second);
  if (barWidth_ > 0) {
    bar_->set_size_request(barWidth_, kVideoDownloadBarHeight);
    bar_->show();
  } else {
    bar_->hide();
  }
}

void VideoMessageBubble::openViewer() {
  // A received message naming a path of this device opens nothing.
  if (mediaSourceOf(message_.content.videourl(), createdHere_) == MediaSource::none) return;
  if (auto& open = rowSlots().openVideoViewer) open(*this, message_.content.videourl());
}

}  // namespace chat
