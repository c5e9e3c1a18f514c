/*
 * Shows the quoted part of a reply: its shortened text and, beside it, a video or image thumbnail
 * that opens the media. The constructor decides once, from the message content, which of the two
 * thumbnails exists, and stores the address that openImage or openVideo reads at tap time. Image
 * addresses are sorted by mediaSourceOf into web, local file or none, and the same check runs
 * again before a viewer opens. buildLocatableQuote wraps the preview in a context menu whose entry
 * fires a location event for the quoted message on the event bus.
 */
#include "features/chat/views/quoted_message_preview.h"

#include "app/menus/context_menu_region.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/text/plain_text.h"
#include "features/chat/message_media.h"
#include "features/chat/views/local_picture.h"
#include "features/chat/views/quoted_message_preview_media.h"
#include "features/chat/views/row_slots.h"
#include "ui/common/kit_css.h"
#include "ui/common/tap_area.h"
#include "ui/images/image_viewer.h"

namespace chat {

namespace {

constexpr int kQuoteLines = 4;
constexpr int kQuoteMaxChars = 36;
// Four lines show far less; a quote of megabytes was laid out whole to show them.
constexpr std::size_t kQuoteTextLimit = 1000;
constexpr int kQuoteSpacing = 8;
constexpr int kImageHeight = 44;
constexpr int kImageMaxWidth = 200;

std::string quoteCss(const ui::AppPalette&) {
  return ".quoted-message { background-color: @quoteBackground; border-radius: 4px; "
         "padding: 6px 8px; }\n"
         ".quoted-message-text { color: @textMuted; font-size: 12px; }\n";
}

// The quoted image, 44 high and at most 200 wide: from the CDN, or a file of this device.
Gtk::Widget* imageThumbnail(const std::string& url, MediaSource source) {
  // Web pictures go through the cache with a fixed height, so CappedImage limits just their width.
  // An address with no permitted source gets the failed picture box and is not loaded.
  switch (source) {
    case MediaSource::web: {
      ui::CachedImageOptions o;
      o.url = url;
      o.height = kImageHeight;
      o.fit = ui::BoxFit::fitWidth;
      return Gtk::make_managed<CappedImage>(std::move(o), kImageMaxWidth);
    }
    case MediaSource::localFile:
      return localPicture(url, kImageMaxWidth, kImageHeight, true);
    case MediaSource::none:
      break;
  }
  return failedPictureBox();
}

}  // namespace

QuotedMessagePreview::QuotedMessagePreview(const core::MessageItem& message,
                                           bool sentFromThisDevice)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, kQuoteSpacing),
      sentFromThisDevice_(sentFromThisDevice) {
  ui::ensureKitCss("chat-quote", quoteCss);
  get_style_context()->add_class("quoted-message");
  set_halign(Gtk::ALIGN_START);
  const proto::Content& content = message.content;
  text_.set_text(core::shortenText(content.parent(), kQuoteTextLimit));
  text_.get_style_context()->add_class("quoted-message-text");
  text_.set_xalign(0);
  text_.set_line_wrap(true);
  text_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  text_.set_lines(kQuoteLines);
  text_.set_ellipsize(Pango::ELLIPSIZE_END);
  // This limits the width the label asks for, so a long quote wraps instead of stretching the row.
  // With four lines of about 36 characters roughly 144 are shown, far below the 1000 kept by the
  // shortening above.
  text_.set_max_width_chars(kQuoteMaxChars);
  text_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(text_, Gtk::PACK_SHRINK);

  // A recalled quote shows its notice alone, whatever media the reply was written with.
  if (content.parent() == kRecalledQuoteText) {
    // Both thumbnail pointers stay null and both addresses empty, so video() and image() report no
    // media for a recalled quote.
    show_all();
    return;
  }
  // A video wins over an image: when the content carries both addresses, just the video thumbnail
  // is built and image_ stays null.
  if (!content.parentvideourl().empty()) {
    videoUrl_ = content.parentvideourl();
    // The handler captures this, which holds because the thumbnail is a managed child of this box
    // and goes away with it.
    video_ = Gtk::make_managed<VideoThumbnail>(videoUrl_, content.parentvideoduration(),
                                               [this] { openVideo(); });
    pack_start(*video_, Gtk::PACK_SHRINK);
  } else if (!content.parentimgurl().empty()) {
    imageUrl_ = content.parentimgurl();
    image_ = Gtk::make_managed<ui::TapArea>([this] { openImage(); }, "查看图片");
    image_->add(*imageThumbnail(imageUrl_, mediaSourceOf(imageUrl_, sentFromThisDevice_)));
    image_->set_valign(Gtk::ALIGN_CENTER);
    pack_start(*image_, Gtk::PACK_SHRINK);
  }
  show_all();
}

// The viewer and the player load the address as well: one the preview may not load from
// opens nothing.
void QuotedMessagePreview::openImage() {
  if (mediaSourceOf(imageUrl_, sentFromThisDevice_) == MediaSource::none) return;
  ui::showImageViewer(*this, imageUrl_);
}

void QuotedMessagePreview::openVideo() {
  if (mediaSourceOf(videoUrl_, sentFromThisDevice_) == MediaSource::none) return;
  // The video viewer is reached through a slot that may be unset; the tap then does nothing.
  if (auto& open = rowSlots().openVideoViewer) open(*this, videoUrl_);
}

void onQuoteMenuSelected(const std::string& title, const core::MessageItem& message) {
  // The menu reports its choice by label, so the entry in buildLocatableQuote and this test have
  // to use the same constant.
  if (title != kLocateQuoteTitle) return;
  core::fireEvent(core::MsgLocationEvent{.index = -1, .msgId = message.parentId});
}

Gtk::Widget* buildLocatableQuote(const core::MessageItem& message, bool sentFromThisDevice) {
  auto* region = Gtk::make_managed<app::ContextMenuRegion>();
  region->add(*Gtk::make_managed<QuotedMessagePreview>(message, sentFromThisDevice));
  region->setItems({app::ContextMenuItem::entry(kLocateQuoteTitle)});
  region->menuOffset = {};
  // The message is captured by value, since the menu can be used long after the caller's reference
  // has ended.
  region->onItemSelected = [message](const app::ContextMenuItem& item) {
    onQuoteMenuSelected(item.label(), message);
  };
  region->set_halign(Gtk::ALIGN_START);
  region->show_all();
  return region;
}

}  // namespace chat
