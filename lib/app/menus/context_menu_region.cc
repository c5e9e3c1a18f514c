/*
 * Opens a right-click menu for the region, follows it until it closes, and reports the dismissal
 * and the choice. A secondary press sets a flag, the matching release calls openAt(), and that
 * tries a native session first and builds popovers when it gets none. Both kinds of menu report
 * their end to handleClosed(), where menuOpen_ keeps it to one onDismissed per opening, and their
 * choice to handleSelected(). gOpenRegion is shared by the regions of the process, so opening one
 * closes the other. Popovers are hidden first and destroyed later, submenus before the overlay
 * they point into.
 */
#include "app/menus/context_menu_region.h"

namespace app {

namespace {

constexpr guint kSecondaryButton = 3;
constexpr int kSeparatorHeight = 9;
constexpr GdkModifierType kAnyButton = GdkModifierType(
    GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK);

ContextMenuRegion* gOpenRegion = nullptr;

// A popover belongs to the widget it points to, which destroys it along with itself, and
// its C++ wrapper goes when GTK frees it. So a popover is freed by destroying it, never by
// deleting the wrapper: a delete here and GTK's own later would free it twice.
void destroyPopover(std::unique_ptr<Gtk::Popover>& popover) {
  if (!popover) return;
  Gtk::Popover* owned = popover.release();
  gtk_widget_destroy(GTK_WIDGET(owned->gobj()));
}

}  // namespace

bool isSecondaryMousePress(const GdkEventButton* event) {
  if (event->button != kSecondaryButton) return false;
  // No other button held while this one goes down.
  if ((event->state & kAnyButton) != 0) return false;
  // The source device is the physical one; the event's own device can be the merged pointer, which
  // does not tell a mouse from a touchpad or pen. An unknown device counts as no mouse.
  GdkDevice* device = gdk_event_get_source_device(reinterpret_cast<const GdkEvent*>(event));
  return device && gdk_device_get_source(device) == GDK_SOURCE_MOUSE;
}

ContextMenuRegion* ContextMenuRegion::openRegion() { return gOpenRegion; }

ContextMenuRegion::ContextMenuRegion() {
  set_above_child(false);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  signal_button_press_event().connect(sigc::mem_fun(*this, &ContextMenuRegion::onButtonPress),
                                      false);
  signal_button_release_event().connect(sigc::mem_fun(*this, &ContextMenuRegion::onButtonRelease),
                                        false);
  signal_grab_broken_event().connect([this](GdkEventGrabBroken*) {
    secondaryDown_ = false;
    return false;
  });
}

ContextMenuRegion::~ContextMenuRegion() {
  // Set first, so mounted() is false and neither onDismissed nor an entry's action runs during the
  // teardown.
  disposing_ = true;
  menuOpen_ = false;
  if (gOpenRegion == this) gOpenRegion = nullptr;
  unregisterKeyHandler();
  focusIdle_.disconnect();
  if (session_) {
    // The session can live on until an idle turn after closeNativeMenu(), so its callbacks, which
    // capture this region, are cleared before.
    session_->onClosed = nullptr;
    session_->onSelected = nullptr;
    closeNativeMenu(*session_);
    session_.reset();
  }
  retireIdle_.disconnect();
  destroyRetiredOverlays();
  for (auto& sub : overlaySubmenus_) destroyPopover(sub);
  overlaySubmenus_.clear();
  destroyPopover(overlay_);
}

bool ContextMenuRegion::mounted() {
  if (disposing_) return false;
  auto* top = get_toplevel();
  return top && top->get_is_toplevel();
}

bool ContextMenuRegion::onButtonPress(GdkEventButton* event) {
  // A double click sends extra event types besides the plain presses; those leave the flag as it
  // is.
  if (event->type == GDK_BUTTON_PRESS) secondaryDown_ = isSecondaryMousePress(event);
  return false;
}

bool ContextMenuRegion::onButtonRelease(GdkEventButton* event) {
  if (!secondaryDown_) return false;
  secondaryDown_ = false;
  openAt(event->x_root + menuOffset.x, event->y_root + menuOffset.y);
  return true;
}

void ContextMenuRegion::openAt(double rootX, double rootY) {
  if (itemsOnOpen) {
    // The old menu is dismissed before the entries are asked for, so itemsOnOpen sees the state
    // after onDismissed.
    if (menuOpen_) {
      closeMenu();
      handleClosed();
    }
    items_ = itemsOnOpen();
  }
  if (!hasEntries(items_)) return;
  if (gOpenRegion && gOpenRegion != this) gOpenRegion->closeMenu();
  closeMenu();
  handleClosed();
  menuOpen_ = true;
  gOpenRegion = this;

  // The point in the window's coordinates, and in ours for the overlay.
  Gtk::Window* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // Root 500,300 with the window's origin at 100,50 gives 400,250 here; for a region placed at
  // 40,30 in the window the overlay then gets 360,220.
  double windowX = rootX, windowY = rootY;
  if (window && window->get_window()) {
    int ox = 0, oy = 0;
    window->get_window()->get_origin(ox, oy);
    windowX -= ox;
    windowY -= oy;
  }
  session_ = openNativeContextMenu(
      window ? window->gobj() : nullptr, items_, [this] { handleClosed(); },
      [this](const ContextMenuItem& item) { handleSelected(item); }, {windowX, windowY});
  // A failed native opening does not report itself closed, so menuOpen_ stays true for the
  // overlay.
  if (!session_) {
    int localX = 0, localY = 0;
    if (window) {
      window->translate_coordinates(*this, static_cast<int>(windowX), static_cast<int>(windowY),
                                    localX, localY);
    }
    openOverlay(localX, localY);
  }
  registerKeyHandler();
}

void ContextMenuRegion::closeMenu() {
  if (session_) {
    auto session = session_;  // closing may report back into us
    closeNativeMenu(*session);
  }
  closeOverlay();
}

void ContextMenuRegion::handleSelected(const ContextMenuItem& item) {
  // onDismissed has run by now and may have taken the region out of its window; the choice is then
  // dropped.
  if (!mounted()) return;
  if (item.onTap) {
    item.onTap();
  } else if (onItemSelected) {
    onItemSelected(item);
  }
}

void ContextMenuRegion::handleClosed() {
  if (gOpenRegion == this) gOpenRegion = nullptr;
  unregisterKeyHandler();
  // The session, the overlay and openAt() may each call this for one opening; the first call
  // clears the flag and later ones stop here.
  if (!menuOpen_) return;
  menuOpen_ = false;
  if (mounted() && onDismissed) onDismissed();
}

void ContextMenuRegion::registerKeyHandler() {
  if (keyHandler_.connected()) return;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (!window) return;
  // Connected ahead of the default handler and returning true, so the key that closes the menu
  // does not also reach the focused widget.
  keyHandler_ = window->signal_key_press_event().connect(
      [this](GdkEventKey*) {
        closeMenu();
        return true;
      },
      false);
}

void ContextMenuRegion::unregisterKeyHandler() { keyHandler_.disconnect(); }

void ContextMenuRegion::openOverlay(double localX, double localY) {
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  focusBeforeOverlay_.reset();
  if (window && window->get_focus()) {
    focusBeforeOverlay_ = Glib::RefPtr<Gtk::Widget>(window->get_focus());
    // RefPtr takes over a reference without adding one; this supplies the one it will drop.
    focusBeforeOverlay_->reference();
  }
  // Both resets come before buildOverlay(), which records the first entry only while this is null
  // and appends to overlaySubmenus_.
  overlayFirstEntry_ = nullptr;
  retireOverlay();
  overlay_ = buildOverlay(*this, items_, true);
  overlay_->set_transitions_enabled(false);
  overlay_->get_accessible()->set_name("Context menu");
  Gdk::Rectangle at(static_cast<int>(localX), static_cast<int>(localY), 1, 1);
  overlay_->set_pointing_to(at);
  overlay_->signal_closed().connect([this] {
    for (auto& sub : overlaySubmenus_) sub->popdown();
    if (focusBeforeOverlay_) focusBeforeOverlay_->grab_focus();
    focusBeforeOverlay_.reset();
    handleClosed();
  });
  overlay_->popup();
  // The first entry takes the focus once the popover is on screen.
  focusIdle_ = Glib::signal_idle().connect([this] {
    if (mounted() && overlay_ && overlay_->get_visible() && overlayFirstEntry_) {
      overlayFirstEntry_->grab_focus();
    }
    return false;
  });
}

std::unique_ptr<Gtk::Popover> ContextMenuRegion::buildOverlay(
    Gtk::Widget& anchor, const std::vector<ContextMenuItem>& items, bool topLevel) {
  auto popover = std::make_unique<Gtk::Popover>(anchor);
  popover->set_position(Gtk::POS_BOTTOM);
  popover->get_style_context()->add_class("context-menu-overlay");
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  for (const ContextMenuItem& item : items) {
    if (item.isSeparator()) {
      auto* line = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
      line->set_size_request(-1, kSeparatorHeight);
      box->pack_start(*line, Gtk::PACK_SHRINK);
      continue;
    }
    auto* button = Gtk::make_managed<Gtk::Button>(item.label());
    button->set_relief(Gtk::RELIEF_NONE);
    button->get_child()->set_halign(Gtk::ALIGN_START);
    if (topLevel && !overlayFirstEntry_) overlayFirstEntry_ = button;
    if (item.hasSubmenu()) {
      auto sub = buildOverlay(*button, item.items, false);
      sub->set_position(Gtk::POS_RIGHT);
      sub->set_transitions_enabled(false);
      Gtk::Popover* raw = sub.get();
      // Nested submenus were pushed during the recursion, so for A holding B the list reads B, A.
      // Destroying in that order frees B before A, whose button it points to.
      overlaySubmenus_.push_back(std::move(sub));
      button->signal_clicked().connect([raw] { raw->popup(); });
    } else {
      // The entry is copied, since setItems() may replace the list while the overlay is up.
      // Closing first makes onDismissed run before the action.
      button->signal_clicked().connect([this, item] {
        closeOverlay();
        handleSelected(item);
      });
    }
    box->pack_start(*button, Gtk::PACK_SHRINK);
  }
  box->show_all();
  popover->add(*box);
  return popover;
}

void ContextMenuRegion::retireOverlay() {
  // The old popover may be in the middle of its own click handler: free it a turn later.
  if (!overlay_ && overlaySubmenus_.empty()) return;
  // Submenus first: they point into the overlay.
  for (auto& sub : overlaySubmenus_) retiredOverlays_.push_back(std::move(sub));
  overlaySubmenus_.clear();
  if (overlay_) retiredOverlays_.push_back(std::move(overlay_));
  if (!retireIdle_.connected()) {
    retireIdle_ = Glib::signal_idle().connect([this] {
      destroyRetiredOverlays();
      return false;
    });
  }
}

void ContextMenuRegion::destroyRetiredOverlays() {
  auto retired = std::move(retiredOverlays_);
  retiredOverlays_.clear();
  for (auto& popover : retired) destroyPopover(popover);
}

void ContextMenuRegion::closeOverlay() {
  // Hides without freeing: this also runs from an entry's own click handler, so overlay_ keeps the
  // popover until it is retired.
  for (auto& sub : overlaySubmenus_) sub->popdown();
  // popdown() runs the "closed" handler: the focus goes back and the menu counts as closed.
  if (overlay_ && overlay_->get_visible()) overlay_->popdown();
}

}  // namespace app
