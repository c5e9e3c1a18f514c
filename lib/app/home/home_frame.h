// HomeFrame: the signed-in home screen. The navigation rail on the left; on the right the
// page of the selected tab with the cover page over it; the chat information page as the
// end drawer. It follows selectTabProvider, homeCoverProvider and teenage mode.
//
// Start: records homeFrameRef, refreshes the request count and listens to AppEvent records
// with onRequestEvent. End: the listener is cancelled and "layout dispose" is printed.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/home/nav_rail.h"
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
  Gtk::Widget* tabPage() { return tabPage_.get(); }
  TabPage tabPageKind() const { return tabKind_; }
  Gtk::Widget* coverPage() { return cover_.get(); }

  void openEndDrawer();
  void closeEndDrawer();
  bool endDrawerOpen() const { return drawer_.get_reveal_child(); }

 private:
  void showTab();
  void showCover();

  core::Container& container_;
  Gtk::Box row_;
  NavRail rail_;
  Gtk::Overlay body_;
  std::unique_ptr<Gtk::Widget> tabPage_;
  TabPage tabKind_ = TabPage::messages;
  std::unique_ptr<Gtk::Widget> cover_;
  Gtk::Revealer drawer_;
  std::unique_ptr<Gtk::Widget> drawerPage_;
  core::Subscription tabSub_, coverSub_, teenSub_, requestSub_, connectionSub_;
  core::TaskScope tasks_;
};

}  // namespace app
