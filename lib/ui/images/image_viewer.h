// The full-window image viewer (ImageViewerPage): the first of its sources fitted into the
// window over a dark backdrop, zoomable, with a close chip; Escape, the chip or a tap on
// the picture closes it. What a right click offers comes from the application through a
// hook (the kit knows no feature): the save menu.
//
//   ui::showImageViewer(widget, url);
//   ui::setImageViewerMenu([](Gtk::Widget* picture, const std::string& source, bool local) {
//     return wrapInSaveMenu(picture, source, local);   // a managed widget holding `picture`
//   });
#pragma once

#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/dialogs/dialog_host.h"

namespace ui {

class ZoomableImage;

inline constexpr Argb kViewerBackdrop = 0xF0000000;

// Puts what the application adds around the viewer's picture (a managed widget) and
// returns the managed widget to place instead; `localFile`: the source is a path of this
// device. Empty: the picture stays bare.
using ImageViewerMenu =
    std::function<Gtk::Widget*(Gtk::Widget* picture, const std::string& source, bool localFile)>;
void setImageViewerMenu(ImageViewerMenu menu);

class ImageViewerPage : public Gtk::Overlay {
 public:
  // Shows sources[0] (the start index is kept for the callers' sake: each passes one source
  // and 0); an empty list shows nothing. A source that is no web address is shown only with
  // `allowLocalFile` (a file of this device).
  ImageViewerPage(std::vector<std::string> sources, int startIndex, std::function<void()> close,
                  bool allowLocalFile = false);

  const std::vector<std::string>& sources() const { return sources_; }
  int startIndex() const { return startIndex_; }
  // The picture; null for an empty list.
  ZoomableImage* picture() const { return picture_; }

 private:
  std::vector<std::string> sources_;
  int startIndex_ = 0;
  ZoomableImage* picture_ = nullptr;
};

std::shared_ptr<DialogRoute> showImageViewer(Gtk::Widget& context, const std::string& url,
                                             bool allowLocalFile = false);

}  // namespace ui
