// The upload overlay of a picture or video of the user's own that is still uploading: a
// progress circle in the accent colour with the latest value of the message's upload
// stream (0 before the first), and a small close sign in the top-right corner that cancels
// the upload and takes the pending message out of the list (no toast). Main loop only.
#pragma once

#include <gtkmm/overlay.h>

#include <string>

#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace ui {
class TapArea;
}

namespace chat {

class UploadProgressCircle;

// `media` inside an overlay; the circle and the sign lie over it while the upload manager
// has a progress stream for `msgId`.
class UploadOverlay : public Gtk::Overlay {
 public:
  UploadOverlay(core::Container& container, std::string msgId, Gtk::Widget* media);

  bool uploading() const { return circle_ != nullptr; }
  double shownProgress() const;
  ui::TapArea* closeSign() const { return close_; }
  void cancel();

 private:
  core::Container& container_;
  std::string msgId_;
  UploadProgressCircle* circle_ = nullptr;
  ui::TapArea* close_ = nullptr;
  core::Subscription streamSub_;
};

}  // namespace chat
