// The pictures of the quote preview and the sticker row: a network picture kept inside a
// largest box with its proportions, and the quoted video's thumbnail.
#pragma once

#include <gtkmm/overlay.h>

#include <cstdint>
#include <functional>
#include <string>

#include "features/chat/views/media_measures.h"
#include "ui/images/cached_image.h"

namespace Gtk {
class Label;
}

namespace chat {

// A cached network picture at most `maxWidth` wide and `maxHeight` high (negative: no
// limit). A given height option is kept (the picture is fitted into that height); without
// one the picture keeps its proportions once it has loaded. While it loads, the
// placeholder's size counts, with the width capped the same way.
class CappedImage : public ui::CachedNetworkImage {
 public:
  CappedImage(ui::CachedImageOptions options, int maxWidth, int maxHeight = -1);

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  // Horizontal boxes ask widths for their height; the answer is the same width.
  void get_preferred_width_for_height_vfunc(int height, int& minimum, int& natural) const override;

 private:
  bool proportional() const;
  double aspect() const;

  int maxWidth_;
  int maxHeight_;
};

// The quoted video: its first frame from the object store with a play badge and the
// duration, or the loading animation for an address that is not on the web. The whole is
// tappable.
class VideoThumbnail : public Gtk::Overlay {
 public:
  VideoThumbnail(const std::string& url, std::int64_t durationSeconds, std::function<void()> onTap);

  // The frame picture; null for an address that does not begin with "http".
  ui::CachedNetworkImage* frame() const { return frame_; }
  bool showsLoadingAnimation() const { return frame_ == nullptr; }
  const std::string& durationText() const { return durationText_; }
  void activate();

 private:
  ui::CachedNetworkImage* frame_ = nullptr;
  std::string durationText_;
  std::function<void()> onTap_;
};

}  // namespace chat
