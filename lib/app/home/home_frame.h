// HomeFrame: the signed-in home screen. The navigation rail on the left; on the right the
// page of the selected tab with the cover page over it; an end drawer; the overlays above
// all of them. The pages come from the home registry. It follows selectTabProvider,
// homeCoverProvider and teenage mode.
//
// Start: records homeFrameRef, refreshes the request count and listens to AppEvent records
// with onRequestEvent. End: the listener is cancelled and "layout dispose" is logged.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/home/nav_rail.h"
#include "app/home/overlay_layer.h"
#include "app/home/page_slot.h"
#include "app/home/placeholders.h"
#include "core/async/task_scope.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace app {

class HomeFrame : public Gtk::Overlay {
 public:
  explicit HomeFrame(core::Container& container);
  ~HomeFrame() override;

  NavRail& rail() { return rail_; }
  Gtk::Widget* tabPage() { return tab_.page(); }
  TabPage tabPageKind() const { return tabKind_; }
  Gtk::Widget* coverPage() { return cover_.page(); }
  OverlayLayer& overlays() { return overlays_; }

  // Opens the drawer with the page of `key` (another key's page is left first).
  void openEndDrawer(const std::string& key = kChatInfoDrawer);
  // Its page is left once the drawer has slid shut.
  void closeEndDrawer();
  bool endDrawerOpen() const { return drawer_.get_reveal_child(); }
  Gtk::Widget* endDrawerPage() { return drawerPage_.page(); }

 private:
  void showTab();
  void showCover();

  core::Container& container_;
  Gtk::Box row_;
  NavRail rail_;
  Gtk::Overlay body_;
  Gtk::Revealer drawer_;
  // After the widgets they put pages into, so that they go first.
  PageSlot tab_;
  TabPage tabKind_ = TabPage::messages;
  PageSlot cover_;
  PageSlot drawerPage_;
  OverlayLayer overlays_;
  core::Subscription tabSub_, coverSub_, teenSub_, requestSub_, connectionSub_;
  core::TaskScope tasks_;
};

}  // namespace app
