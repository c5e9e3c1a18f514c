#include "features/account/views/avatar_preview.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>

#include <cmath>

#include "ui/common/clip_frame.h"
#include "ui/common/discard.h"
#include "ui/images/network_image_view.h"
#include "ui/theme/palette.h"

namespace account {

namespace {

constexpr const char* kNetworkPrefix = "http";

Gtk::Widget* placeholder(int side) {
  auto* area = Gtk::make_managed<Gtk::DrawingArea>();
  area->set_size_request(side, side);
  area->signal_draw().connect([area](const Cairo::RefPtr<Cairo::Context>& cr) {
    const double w = area->get_allocated_width();
    const double h = area->get_allocated_height();
    const ui::Argb fill = ui::palette().inputBorder;
    cr->set_source_rgba(ui::redOf(fill), ui::greenOf(fill), ui::blueOf(fill), 1.0);
    cr->arc(w / 2, h / 2, std::min(w, h) / 2, 0, 2 * M_PI);
    cr->fill();
    return true;
  });
  return area;
}

Gtk::Widget* localFile(const std::string& path, int side) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  try {
    image->set(Gdk::Pixbuf::create_from_file(path, side, side, false));
  } catch (const Glib::Error&) {
    return placeholder(side);
  }
  return image;
}

}  // namespace

AvatarPreview::AvatarPreview(int side) : side_(side) {
  set_size_request(side, side);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  setValue("");
}

void AvatarPreview::setValue(const std::string& value) {
  value_ = value;
  if (auto* old = get_child()) ui::discardChild(*this, *old);
  auto* frame = Gtk::make_managed<ui::ClipFrame>(side_, side_, ui::ClipFrame::Shape::circle);
  if (value.empty()) {
    kind_ = Kind::placeholder;
    frame->add(*placeholder(side_));
  } else if (value.rfind(kNetworkPrefix, 0) == 0) {
    kind_ = Kind::network;
    ui::NetworkImageSpec spec;
    spec.url = value;
    spec.width = side_;
    spec.fit = ui::BoxFit::fitWidth;
    frame->add(*Gtk::make_managed<ui::NetworkImageView>(std::move(spec)));
  } else {
    kind_ = Kind::localFile;
    frame->add(*localFile(value, side_));
  }
  add(*frame);
  show_all();
}

}  // namespace account
