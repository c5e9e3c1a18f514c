/*
 * Nests a cached network image in a rounded clip frame of the same size and returns the finished
 * widget.
 */
#include "features/bots/views/bot_discovery_parts.h"

#include <utility>

#include "ui/common/clip_frame.h"
#include "ui/images/cached_image.h"

namespace bots {

namespace {
constexpr double kBotImageRadius = 8;
}

Gtk::Widget* roundedBotImage(const std::string& url, int size) {
  ui::CachedImageOptions options;
  options.url = url;
  options.width = size;
  options.height = size;
  options.fit = ui::BoxFit::fitWidth;
  // Decoding at twice the layout size, 96 pixels for a size of 48, keeps detail for scaled
  // displays.
  options.decodeWidth = options.decodeHeight = size * 2;
  auto* frame = Gtk::make_managed<ui::ClipFrame>(size, size, ui::ClipFrame::Shape::rounded,
                                                 kBotImageRadius);
  frame->add(*Gtk::make_managed<ui::CachedNetworkImage>(std::move(options)));
  frame->show_all();
  return frame;
}

}  // namespace bots
