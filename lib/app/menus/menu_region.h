// MenuRegion: wraps a child; a right click shows a small toolbar of plain buttons at the
// pointer, in the style of a text-selection toolbar. A button hides the toolbar and then
// reports its item; a click outside or any key press hides it (onDismissed). Main loop only.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/menus/context_menu_item.h"
#include "app/menus/native_menu.h"

namespace app {

class MenuRegion : public Gtk::EventBox {
 public:
  MenuRegion();
  ~MenuRegion() override;

  void setItems(std::vector<MenuRegionItem> items) { items_ = std::move(items); }

  std::function<void(const MenuRegionItem&)> onItemSelected;
  std::function<void()> onDismissed;
  MenuPoint menuOffset;

  // Shows the toolbar at a point in root-window coordinates.
  void openAt(double rootX, double rootY);
  void hideToolbar();
  // For tests: the toolbar now shown, or null.
  Gtk::Popover* toolbar() const { return toolbar_.get(); }

 private:
  void toolbarRemoved(Gtk::Popover* which);

  std::vector<MenuRegionItem> items_;
  std::unique_ptr<Gtk::Popover> toolbar_;
  std::vector<std::unique_ptr<Gtk::Popover>> retired_;
  sigc::connection keyHandler_;
  bool secondaryDown_ = false;
};

}  // namespace app
