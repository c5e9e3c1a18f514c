// The missing-picture mark: what a picture that could not be shown leaves in its box, so
// the reader sees that something was sent and failed instead of an empty body.
//
//   mark->set_from_icon_name(ui::kMissingPictureIcon, Gtk::ICON_SIZE_DND);
//   mark->set_pixel_size(ui::kMissingPictureMarkSize);
//   ui::paintMissingPictureMark(*this, cr->cobj());   // in a widget that draws itself
//
// The mark is drawn in the palette's secondary text colour.
#pragma once

#include <cairo.h>
#include <gtkmm/widget.h>

namespace ui {

inline constexpr char kMissingPictureIcon[] = "image-missing-symbolic";
inline constexpr int kMissingPictureMarkSize = 32;
// A box with the mark is at least this square, so a picture stored without a size still shows it.
inline constexpr int kMissingPictureMinSide = 48;

// Paints the mark centred in `widget`'s allocation.
void paintMissingPictureMark(Gtk::Widget& widget, cairo_t* cr);

}  // namespace ui
