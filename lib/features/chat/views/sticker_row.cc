/*
 * Turns a sticker's address and stored size into a row widget and routes a tap on it to a dialog.
 * buildStickerMessage checks for an open chat and settles whether this device sent the message;
 * the StickerMessage constructor then nests the picture in a tap area, that in the message menu,
 * and packs a reply's quote below. Drawing and tapping each ask mediaSourceOf with the same
 * sent-here flag, so both judge an address by one rule. The dialogs themselves come from
 * rowSlots().
 */
#include "features/chat/views/sticker_row.h"

#include <gtkmm/image.h>

#include <algorithm>
#include <cmath>

#include "core/config/media_urls.h"
#include "features/chat/message_media.h"
#include "features/chat/views/local_picture.h"
#include "features/chat/views/quoted_message_preview.h"
#include "features/chat/views/quoted_message_preview_media.h"
#include "features/chat/views/row_slots.h"
#include "features/conversations/current_chat.h"
#include "ui/common/kit_css.h"
#include "ui/common/max_size_bin.h"
#include "ui/common/missing_picture.h"
#include "ui/common/tap_area.h"
#include "ui/sticker/tgs_sticker_view.h"
#include "ui/theme/palette.h"

namespace chat {

namespace {

constexpr int kStickerTop = 4;
// Has no dot because it is compared with what core::lastDotPart returns.
constexpr char kAnimatedEnding[] = "tgs";
// An animated sticker has no size of its own; one stored without a size gets this square.
constexpr int kAnimatedFallbackSide = 128;

// Holds the sticker's room while the download runs. It shows itself because the placeholder
// callback may run after the row's show_all.
Gtk::Widget* transparentBox(StickerSize size) {
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->get_style_context()->add_class("sticker-placeholder");
  box->set_size_request(size.width, size.height);
  box->show();
  return box;
}

std::string failedStickerCss(const ui::AppPalette& p) {
  return ".sticker-failed image { color: " + ui::cssColor(p.textSecondary) + "; }\n";
}

// Never an empty body: the reader sees that a sticker was sent and could not be drawn. It
// keeps its stand-in's size, at least the mark's minimum square.
Gtk::Widget* failedSticker(StickerSize size) {
  ui::ensureKitCss("chat-sticker-failed", failedStickerCss);
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->get_style_context()->add_class("picture-failed");  // as every picture not shown
  box->get_style_context()->add_class("sticker-failed");
  box->set_size_request(std::max(size.width, ui::kMissingPictureMinSide),
                        std::max(size.height, ui::kMissingPictureMinSide));
  auto* mark = Gtk::make_managed<Gtk::Image>();
  mark->set_from_icon_name(ui::kMissingPictureIcon, Gtk::ICON_SIZE_DND);
  mark->set_pixel_size(ui::kMissingPictureMarkSize);
  box->pack_start(*mark, Gtk::PACK_EXPAND_WIDGET);
  box->show_all();
  return box;
}

}  // namespace

Gtk::Widget* buildStickerImage(const std::string& imageUrl, std::int64_t width, std::int64_t height,
                               bool sentFromThisDevice) {
  if (imageUrl.empty()) return Gtk::make_managed<Gtk::Box>();
  const bool animated = core::lastDotPart(imageUrl) == kAnimatedEnding;
  const int boxMax = animated ? kAnimatedStickerMaxWidth : kStickerMaxWidth;
  // Computed before the switch because the failure mark, the animated view and the loading box all
  // take their size from it.
  const StickerSize placeholder = stickerPlaceholderSize(width, height, boxMax);
  switch (mediaSourceOf(imageUrl, sentFromThisDevice)) {
    case MediaSource::none:
      return failedSticker(placeholder);
    case MediaSource::localFile: {
      Glib::RefPtr<Gdk::Pixbuf> pixbuf = readLocalPicture(imageUrl, kStickerMaxWidth, -1, false);
      if (!pixbuf) return failedSticker(placeholder);
      auto* image = Gtk::make_managed<Gtk::Image>(pixbuf);
      image->get_style_context()->add_class("local-picture");
      return image;
    }
    // Only web addresses get past the switch, so the animated view and the cached picture below
    // never receive a local path.
    case MediaSource::web:
      break;
  }
  if (animated) {
    const bool sized = placeholder.width > 0 && placeholder.height > 0;
    auto* view = Gtk::make_managed<ui::TgsStickerView>(
        imageUrl, sized ? placeholder.width : kAnimatedFallbackSide,
        sized ? placeholder.height : kAnimatedFallbackSide, core::refererHeaders());
    auto* cap = Gtk::make_managed<ui::MaxSizeBin>(kAnimatedStickerMaxWidth);
    cap->add(*view);
    return cap;
  }
  ui::CachedImageOptions o;
  o.url = imageUrl;
  o.fit = ui::BoxFit::fill;
  o.animate = true;
  // Both callbacks copy the size, since they can run after this function has returned.
  o.placeholder = [placeholder] { return transparentBox(placeholder); };
  o.error = [placeholder] { return failedSticker(placeholder); };
  return Gtk::make_managed<CappedImage>(std::move(o), kStickerMaxWidth);
}

// The picture is drawn from imageUrl, but a tap reads the address in message.content, so callers
// must pass a matching pair. The content parameter is ignored.
StickerMessage::StickerMessage(core::Container& container, const std::string& imageUrl, const std::string& position,
                               const proto::Content&, std::int64_t imageWidth,
                               std::int64_t imageHeight, const core::MessageItem& message,
                               bool sentFromThisDevice)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  get_style_context()->add_class("sticker-message");
  // Only "left" aligns to the start; any other value, even an empty one, goes to the end.
  const Gtk::Align side = position == "left" ? Gtk::ALIGN_START : Gtk::ALIGN_END;
  set_halign(side);
  picture_ = Gtk::make_managed<ui::TapArea>(nullptr, "表情");
  // The message is captured by value because the constructor's reference may be gone by the time
  // of a tap.
  picture_->setOnTap([this, message, sentFromThisDevice] {
    openStickerMessage(*this, message, sentFromThisDevice);
  });
  picture_->add(*buildStickerImage(imageUrl, imageWidth, imageHeight, sentFromThisDevice));
  picture_->set_halign(side);
  // The returned widget, not picture_, is packed and carries the top margin; picture_ stays the
  // tap area inside it.
  Gtk::Widget* withMenu = withMessageMenu(container, picture_, message);
  withMenu->set_margin_top(kStickerTop);
  withMenu->set_halign(side);
  pack_start(*withMenu, Gtk::PACK_SHRINK);
  if (!message.parentId.empty()) {
    quote_ = buildLocatableQuote(message, sentFromThisDevice);
    quote_->set_halign(side);
    pack_start(*quote_, Gtk::PACK_SHRINK);
  }
  show_all();
}

Gtk::Widget* buildStickerMessage(core::Container& container, const std::string& imageUrl,
                                 const std::string& position, const proto::Content& content,
                                 std::int64_t imageWidth, std::int64_t imageHeight,
                                 const core::MessageItem& message) {
  // The constructor makes no such check, so building a StickerMessage directly skips it.
  if (!conversations::currentChat(container)) return Gtk::make_managed<Gtk::Box>();
  return Gtk::make_managed<StickerMessage>(container, imageUrl, position, content, imageWidth, imageHeight,
                                           message, sentFromThisDevice(container, message));
}

void openStickerMessage(Gtk::Widget& context, const core::MessageItem& message,
                        bool sentFromThisDevice) {
  const proto::Content& c = message.content;
  // The dialogs load the address too: one the rows may not load opens nothing.
  if (mediaSourceOf(c.imageurl(), sentFromThisDevice) == MediaSource::none) return;
  auto& slots = rowSlots();
  // A non-zero id marks a sticker of a pack. The return stands outside the slot check, so with no
  // pack dialog set the tap does nothing instead of falling through to the single sticker's
  // dialog.
  if (c.stickerid() != 0) {
    if (slots.openStickerPack) slots.openStickerPack(context, c.imageurl(), c.stickerpackid());
    return;
  }
  if (slots.openStickerMessage) slots.openStickerMessage(context, c.imageurl(), c.expressionid());
}

}  // namespace chat
