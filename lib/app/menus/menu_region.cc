/*
 * Shows a row of buttons in a popover at the pointer and tells the owner which was chosen or that
 * the row went away. The press and release handlers work as a pair through secondaryDown_, and the
 * release calls openAt(). Hiding the popover raises its closed signal, and toolbarRemoved() then
 * moves it to retired_, drops the key handler and runs onDismissed. A button hides the toolbar
 * first, so onDismissed comes before onItemSelected.
 */
#include "app/menus/menu_region.h"

#include "app/menus/context_menu_region.h"
#include "ui/theme/palette.h"

namespace app {

namespace {

constexpr ui::Argb kToolbarPrimaryDark = 0xFF0A84FF;
constexpr ui::Argb kToolbarPrimaryLight = 0xFF007AFF;

// A popover goes with the widget it points to, and its wrapper goes when GTK frees it: it
// is freed by destroying it, never by deleting the wrapper, which GTK would free again.
void destroyToolbarPopover(std::unique_ptr<Gtk::Popover>& popover) {
  if (!popover) return;
  Gtk::Popover* owned = popover.release();
  gtk_widget_destroy(GTK_WIDGET(owned->gobj()));
}

void destroyToolbarPopovers(std::vector<std::unique_ptr<Gtk::Popover>>& popovers) {
  auto retired = std::move(popovers);
  popovers.clear();
  for (auto& popover : retired) destroyToolbarPopover(popover);
}

}  // namespace

MenuRegion::MenuRegion() {
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  signal_button_press_event().connect(
      [this](GdkEventButton* event) {
        if (event->type == GDK_BUTTON_PRESS) secondaryDown_ = isSecondaryMousePress(event);
        return false;
      },
      false);
  signal_button_release_event().connect(
      [this](GdkEventButton* event) {
        if (!secondaryDown_) return false;
        secondaryDown_ = false;
        openAt(event->x_root + menuOffset.x, event->y_root + menuOffset.y);
        return true;
      },
      false);
  // A broken grab can send the release elsewhere; the pending press is forgotten with it.
  signal_grab_broken_event().connect([this](GdkEventGrabBroken*) {
    secondaryDown_ = false;
    return false;
  });
}

MenuRegion::~MenuRegion() {
  keyHandler_.disconnect();
  onDismissed = nullptr;
  destroyToolbarPopovers(retired_);
  // release() empties toolbar_ before the widget is destroyed, so a closed signal raised then
  // finds no match in toolbarRemoved().
  destroyToolbarPopover(toolbar_);
}

void MenuRegion::openAt(double rootX, double rootY) {
  if (items_.empty()) return;
  hideToolbar();
  destroyToolbarPopovers(retired_);  // hidden in an earlier turn: no signal of theirs runs
  if (toolbar_) retired_.push_back(std::move(toolbar_));

  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // Used as they are when there is no realized window. Otherwise root 300,200 with the origin at
  // 100,80 becomes 200,120 in the window, then a point in this region.
  int localX = static_cast<int>(rootX), localY = static_cast<int>(rootY);
  if (window && window->get_window()) {
    int ox = 0, oy = 0;
    window->get_window()->get_origin(ox, oy);
    window->translate_coordinates(*this, static_cast<int>(rootX) - ox, static_cast<int>(rootY) - oy,
                                  localX, localY);
  }

  auto toolbar = std::make_unique<Gtk::Popover>(*this);
  toolbar->set_transitions_enabled(false);
  toolbar->set_position(Gtk::POS_TOP);
  toolbar->set_pointing_to(Gdk::Rectangle(localX, localY, 1, 1));
  toolbar->get_style_context()->add_class("menu-region-toolbar");
  // The colour is chosen at each opening, so a change of palette shows in the next toolbar.
  const bool dark = ui::appliedPaletteMode() == ui::ChatThemeMode::dark;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(
      "button { color: " + ui::cssColor(dark ? kToolbarPrimaryDark : kToolbarPrimaryLight) + "; }");
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  for (const MenuRegionItem& item : items_) {
    auto* button = Gtk::make_managed<Gtk::Button>(item.title);
    button->set_relief(Gtk::RELIEF_NONE);
    button->get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The item is copied, so it holds even if setItems() replaces the list while the toolbar is
    // up.
    button->signal_clicked().connect([this, item] {
      hideToolbar();
      if (onItemSelected) onItemSelected(item);
    });
    row->pack_start(*button, Gtk::PACK_SHRINK);
  }
  row->show_all();
  toolbar->add(*row);
  Gtk::Popover* raw = toolbar.get();
  // The raw pointer lets toolbarRemoved() tell this popover from a later one.
  toolbar->signal_closed().connect([this, raw] { toolbarRemoved(raw); });
  toolbar_ = std::move(toolbar);
  // A modal popover already hides on a click outside; keys hide it too.
  if (window && !keyHandler_.connected()) {
    keyHandler_ = window->signal_key_press_event().connect(
        [this](GdkEventKey*) {
          hideToolbar();
          return true;
        },
        false);
  }
  toolbar_->popup();
}

void MenuRegion::hideToolbar() {
  if (toolbar_ && toolbar_->get_visible()) toolbar_->popdown();
}

void MenuRegion::toolbarRemoved(Gtk::Popover* which) {
  // A popover that is no longer the current one is ignored, so one toolbar gives at most one
  // onDismissed.
  if (toolbar_.get() != which) return;
  retired_.push_back(std::move(toolbar_));  // inside its own signal: freed later
  keyHandler_.disconnect();
  if (onDismissed) onDismissed();
}

}  // namespace app
