// One screen or window of the source picker: its thumbnail, framed when it is the chosen
// source, and its name below, wrapping onto more lines rather than cut.
//
// The inputs come anew with every redraw of the picker (setInputs); the tile's two
// subscriptions, to the record's thumbnail and then name changes, are made when it is first
// shown and move to the new record when a refresh brings one for the same id (the old
// record hears nothing any more); they end with the tile. A change redraws the tile while
// it is shown, reading the record again. Main loop only.
#pragma once

#include <cairomm/surface.h>
#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <functional>
#include <vector>

#include "core/async/task.h"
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
  ~ScreenSourceTile() override { *alive_ = false; }

  void setInputs(DesktopSourcePtr source, bool selected, OnTap onTap);
  const DesktopSourcePtr& source() const { return source_; }
  bool selected() const { return selected_; }
  std::size_t subscriptionCount() const { return subscriptions_.size(); }
  // The thumbnail area (the part that takes taps) and the name.
  ui::TapArea& thumbnailArea() { return *area_; }
  Gtk::Label& nameLabel() { return name_; }
  // The picture shown: what the record's latest bytes decoded to (once decoded), or none.
  const Cairo::RefPtr<Cairo::ImageSurface>& picture() const { return picture_; }

 private:
  class Picture;
  void startHook();
  void subscribe();
  void redraw();
  static core::Task<void> decode(ScreenSourceTile* tile, std::shared_ptr<bool> alive,
                                 engine::Bytes bytes, std::uint64_t generation, int fitWidth,
                                 int fitHeight);

  DesktopSourcePtr source_;
  bool selected_ = false;
  OnTap onTap_;
  ui::TapArea* area_ = nullptr;
  Picture* pictureView_ = nullptr;
  Gtk::Label name_;
  Cairo::RefPtr<Cairo::ImageSurface> picture_;
  engine::Bytes wantedBytes_;  // the bytes shown or being decoded
  std::uint64_t decodeGeneration_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::vector<core::Subscription> subscriptions_;
  bool started_ = false;
};

}  // namespace calls
