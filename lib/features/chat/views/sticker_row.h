// The sticker message: the bare picture (tap: the sticker's dialog) and, for a reply, the
// quoted message below it with a menu that jumps to it.
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <string>

#include "core/models/message_item.h"
#include "features/chat/views/media_measures.h"

namespace core {
class Container;
}

namespace ui {
class TapArea;
}

namespace chat {

inline constexpr int kStickerMaxWidth = 180;
inline constexpr int kAnimatedStickerMaxWidth = 256;

// The picture: nothing for an empty address; a cached network picture (an animated one
// for an address ending exactly in ".tgs") for a web address; the file at that path only
// for a sticker this device sent (message_media.h). One that cannot be shown (an address it
// may not load, an unreadable file, a failed download) leaves its stand-in's box with a
// missing-picture mark (style classes "picture-failed" and "sticker-failed"), never an empty body.
Gtk::Widget* buildStickerImage(const std::string& imageUrl, std::int64_t width, std::int64_t height,
                               bool sentFromThisDevice = false);

class StickerMessage : public Gtk::Box {
 public:
  StickerMessage(core::Container& container, const std::string& imageUrl, const std::string& position,
                 const proto::Content& content, std::int64_t imageWidth, std::int64_t imageHeight,
                 const core::MessageItem& message, bool sentFromThisDevice = false);

  ui::TapArea& picture() { return *picture_; }
  // The quote under a reply (inside its menu region), or null.
  Gtk::Widget* quote() const { return quote_; }

 private:
  ui::TapArea* picture_ = nullptr;
  Gtk::Widget* quote_ = nullptr;
};

// The content view; an empty box while no chat is open.
Gtk::Widget* buildStickerMessage(core::Container& container, const std::string& imageUrl,
                                 const std::string& position, const proto::Content& content,
                                 std::int64_t imageWidth, std::int64_t imageHeight,
                                 const core::MessageItem& message);

// A tap on a sticker: the pack's dialog for a sticker of a pack, else the sticker's own;
// nothing for an address the picture may not be loaded from.
void openStickerMessage(Gtk::Widget& context, const core::MessageItem& message,
                        bool sentFromThisDevice = false);

}  // namespace chat
