// ContextMenuRegion: wraps a child and opens a right-click menu at the pointer: a native
// GtkMenu, or a popover drawn in the region when no native menu can be opened. Only one
// region's menu is open in the process; opening another closes it. Any key press that
// reaches the window closes the menu. Choosing an entry runs onDismissed, then the entry's
// onTap (or onItemSelected with the entry). Main loop only.
//
//   app::ContextMenuRegion region;
//   region.add(row);
//   region.setItems({app::ContextMenuItem::entry("复制", [] { copy(); }),
//                    app::ContextMenuItem::separatorItem(), app::ContextMenuItem::entry("删除")});
//   region.onItemSelected = [](const app::ContextMenuItem& item) { ... };
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/menus/context_menu_item.h"
#include "app/menus/native_menu.h"

namespace app {

class ContextMenuRegion : public Gtk::EventBox {
 public:
  ContextMenuRegion();
  ~ContextMenuRegion() override;

  void setItems(std::vector<ContextMenuItem> items) { items_ = std::move(items); }
  const std::vector<ContextMenuItem>& items() const { return items_; }

  std::function<void(const ContextMenuItem&)> onItemSelected;
  std::function<void()> onDismissed;
  // When set, asked for the entries each time the menu opens (they replace setItems'), so a
  // region over a recycled row offers what its content is now.
  std::function<std::vector<ContextMenuItem>()> itemsOnOpen;
  // Names what the menu belongs to (the message view: the message id).
  std::string key;
  MenuPoint menuOffset;  // added to the pointer position

  // Opens the menu at a point in root-window coordinates.
  void openAt(double rootX, double rootY);
  // Closes the native menu and the overlay (runs onDismissed when one was open).
  void closeMenu();
  bool menuOpen() const { return menuOpen_; }

  // The region whose menu is open, or null.
  static ContextMenuRegion* openRegion();
  // For tests: what is shown.
  NativeMenuSession* nativeSession() const { return session_.get(); }
  Gtk::Popover* overlayMenu() const { return overlay_.get(); }

 private:
  bool onButtonPress(GdkEventButton* event);
  bool onButtonRelease(GdkEventButton* event);
  void handleClosed();
  void handleSelected(const ContextMenuItem& item);
  void openOverlay(double localX, double localY);
  std::unique_ptr<Gtk::Popover> buildOverlay(Gtk::Widget& anchor,
                                             const std::vector<ContextMenuItem>& items,
                                             bool topLevel);
  void closeOverlay();
  void retireOverlay();
  void destroyRetiredOverlays();
  void registerKeyHandler();
  void unregisterKeyHandler();
  bool mounted();

  std::vector<ContextMenuItem> items_;
  std::shared_ptr<NativeMenuSession> session_;
  std::unique_ptr<Gtk::Popover> overlay_;
  std::vector<std::unique_ptr<Gtk::Popover>> overlaySubmenus_;
  // Popovers of an earlier opening, destroyed a turn later (or with this region).
  std::vector<std::unique_ptr<Gtk::Popover>> retiredOverlays_;
  sigc::connection retireIdle_;
  Gtk::Widget* overlayFirstEntry_ = nullptr;
  Glib::RefPtr<Gtk::Widget> focusBeforeOverlay_;
  sigc::connection keyHandler_;
  sigc::connection focusIdle_;
  bool secondaryDown_ = false;
  bool menuOpen_ = false;
  bool disposing_ = false;
};

// True for a press of the secondary button alone, from a mouse.
bool isSecondaryMousePress(const GdkEventButton* event);

}  // namespace app
