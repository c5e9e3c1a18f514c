/*
 * Builds the post page's small widgets and registers their style classes. The two picture helpers
 * return managed images, so the container a picture is added to takes it over, and both keep their
 * square of space when no icon could be loaded. The avatar wraps a drawn picture in an event box
 * and turns a primary press into window coordinates, which it hands to the callback given at
 * construction. A real press and the press() call end in the same callback and differ only in the
 * point they report.
 */
#include "features/community/views/detail_parts.h"

#include <gtkmm/window.h>

#include "app/home/rail_icon.h"
#include "ui/avatar/avatar.h"
#include "ui/common/kit_css.h"

namespace community {

namespace {

// The palette argument is unused because the rules name their colours with @, which GTK looks up
// among the defined theme colours. A name missing there would make the declaration using it
// invalid.
std::string postDetailCss(const ui::AppPalette&) {
  return ".post-detail { background-color: @background; }\n"
         ".post-detail-card { background-color: @surface; border-radius: 12px; }\n"
         ".post-detail-side { background-color: @surface; border-radius: 12px; padding: 10px; }\n"
         ".post-detail-comment { background-color: @surface; }\n"
         ".post-detail-comment.first { border-top-left-radius: 12px; border-top-right-radius: 12px;"
         " margin-top: 10px; }\n"
         ".post-detail-comment.last { border-bottom-left-radius: 12px;"
         " border-bottom-right-radius: 12px; }\n"
         ".post-detail-title { font-size: 18px; font-weight: 700; color: @textPrimary; }\n"
         ".post-detail-name { font-size: 14px; font-weight: 500; color: @textPrimary; }\n"
         ".post-detail-time { font-size: 12px; color: @textSecondary; }\n"
         ".post-detail-text { font-size: 14px; color: @textPrimary; }\n"
         ".post-detail-count { font-size: 12px; color: @textSecondary; }\n"
         ".post-detail-count.on { color: @accent; }\n"
         ".post-detail-heading { font-size: 14px; font-weight: 600; color: @textPrimary; }\n"
         ".post-detail-board-name { font-size: 18px; font-weight: 700; color: @textPrimary; }\n"
         ".post-detail-small { font-size: 12px; color: @textSecondary; }\n"
         ".post-detail-apply { font-size: 12px; color: @accent; padding: 0 4px; }\n"
         ".post-detail-divider { background-color: @separator; min-height: 1px; }\n"
         ".post-detail-composer { background-color: @surface; border-radius: 6px; padding: 6px; }\n"
         ".post-detail-input { font-size: 13px; border-radius: 4px; padding: 4px 10px;"
         " background-color: @inputBackground; color: @inputText; }\n"
         ".post-detail-send { font-size: 12px; color: #FFFFFF; border-radius: 4px;"
         " background-image: linear-gradient(to right, @accent, shade(@accent, 1.2)); }\n"
         ".post-detail-empty { font-size: 14px; color: @textSecondary; }\n"
         ".post-menu-entry { font-size: 13px; padding: 6px 16px; }\n"
         ".user-card { background-color: @surface; border-radius: 5px;"
         " box-shadow: 0 2px 8px rgba(0,0,0,0.45); padding: 20px; }\n"
         ".user-card-bone { background-color: @surfaceMuted; border-radius: 4px; }\n"
         ".user-card-medal { font-size: 12px; color: #FFFFFF; background-color: #EF4444;"
         " border-radius: 4px; padding: 2px 6px; }\n"
         ".share-panel { background-color: @surface; border-radius: 12px; padding: 20px; }\n";
}

}  // namespace

void ensurePostDetailCss() { ui::ensureKitCss("community-post-detail", postDetailCss); }

Gtk::Image* assetPicture(const std::string& asset, int size) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  if (auto surface = app::plainIcon(asset, size, image->get_scale_factor())) image->set(surface);
  // Requested even when no icon was loaded, so a row keeps its layout around an unreadable asset.
  image->set_size_request(size, size);
  return image;
}

Gtk::Image* tintedPicture(const std::string& asset, int size, ui::Argb color) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  if (auto surface = app::tintedIcon(asset, size, color, image->get_scale_factor()))
    image->set(surface);
  // As in assetPicture, the space is reserved whether or not the icon could be made.
  image->set_size_request(size, size);
  return image;
}

// Start alignment on both axes keeps the box from being stretched by its parent, which would let
// presses beside the avatar count. Without a visible window the box paints no background of its
// own.
PressableAvatar::PressableAvatar(const std::string& url, int size,
                                 std::function<void(double, double)> onPress)
    : onPress_(std::move(onPress)) {
  add(*ui::buildAvatar(url, size));
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  set_visible_window(false);
  show_all();
}

// Other buttons, or a missing callback, return false and leave the event to the parent widgets; a
// handled press returns true and stops there. The event's position is relative to this box, hence
// the translation to the toplevel.
bool PressableAvatar::on_button_press_event(GdkEventButton* event) {
  if (event->button != 1 || !onPress_) return false;
  int wx = 0, wy = 0;
  Gtk::Widget* top = get_toplevel();
  translate_coordinates(*top, static_cast<int>(event->x), static_cast<int>(event->y), wx, wy);
  onPress_(wx, wy);
  return true;
}

// Takes half the allocated size as the point: a 40 by 40 avatar at (100, 60) in its window reports
// (120, 80). The widget must already be allocated inside a window for that to hold.
void PressableAvatar::press() {
  if (!onPress_) return;
  int wx = 0, wy = 0;
  translate_coordinates(*get_toplevel(), get_allocated_width() / 2, get_allocated_height() / 2,
                        wx, wy);
  onPress_(wx, wy);
}

}  // namespace community
