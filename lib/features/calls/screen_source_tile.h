// One screen or window of the source picker: its thumbnail, framed when it is the chosen
// source, and its name below, wrapping onto more lines rather than cut.
//
// The inputs come anew with every redraw of the picker (setInputs); the tile's two
// subscriptions, to the record's thumbnail and then name changes, are made once when it is
// first shown, to the record it holds then, and end with the tile. A change redraws the
// tile while it is shown, reading the record again. Main loop only.
#pragma once

#include <gdkmm/pixbuf.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <functional>
#include <vector>

#include "core/state/subscription.h"
#include "features/calls/desktop_source.h"
#include "ui/theme/palette.h"

namespace ui {
class TapArea;
}

namespace calls {

inline constexpr ui::Argb kSelectedFrameColor = 0xFF448AFF;
inline constexpr int kSelectedFrameWidth = 2;
inline constexpr ui::Argb kSourceNameColor = 0xDD000000;

class ScreenSourceTile : public Gtk::Box {
 public:
  using OnTap = std::function<void(const DesktopSourcePtr&)>;
  ScreenSourceTile(DesktopSourcePtr source, bool selected, OnTap onTap);

  void setInputs(DesktopSourcePtr source, bool selected, OnTap onTap);
  const DesktopSourcePtr& source() const { return source_; }
  bool selected() const { return selected_; }
  std::size_t subscriptionCount() const { return subscriptions_.size(); }
  // The thumbnail area (the part that takes taps) and the name.
  ui::TapArea& thumbnailArea() { return *area_; }
  Gtk::Label& nameLabel() { return name_; }
  // The picture shown: what the record's latest bytes decoded to, or none.
  const Glib::RefPtr<Gdk::Pixbuf>& picture() const { return picture_; }

 private:
  class Picture;
  void startHook();
  void redraw();

  DesktopSourcePtr source_;
  bool selected_ = false;
  OnTap onTap_;
  ui::TapArea* area_ = nullptr;
  Picture* pictureView_ = nullptr;
  Gtk::Label name_;
  Glib::RefPtr<Gdk::Pixbuf> picture_;
  engine::Bytes decodedBytes_;
  std::vector<core::Subscription> subscriptions_;
  bool started_ = false;
};

}  // namespace calls
