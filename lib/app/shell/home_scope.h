// The signed-in page of the session gate: the home frame with the overlay page on top,
// and the chat layout notifier for the widgets below it.
#pragma once

#include <gtkmm/overlay.h>

#include <memory>

#include "app/shell/chat_layout.h"
#include "app/shell/home_overlay.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace app {

class HomeFrame;

class HomeScope : public Gtk::Overlay {
 public:
  explicit HomeScope(core::Container& container);
  ~HomeScope() override;

  ChatLayoutNotifier& chatLayout() { return *layout_; }
  HomeFrame& frame() { return *frame_; }
  Gtk::Widget* overlayPage() { return overlay_.get(); }

 private:
  void showOverlay(const HomeOverlayPage& page);

  std::shared_ptr<ChatLayoutNotifier> layout_;
  std::unique_ptr<HomeFrame> frame_;
  HomeOverlayPage overlay_;
  core::Subscription overlaySub_;
};

}  // namespace app
