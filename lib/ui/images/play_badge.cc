#include "ui/images/play_badge.h"

#include <cmath>

namespace ui {

namespace {
constexpr double kPlayBadgeOpacity = 0.6;
}  // namespace

PlayBadge::PlayBadge(int diameter, double signSize) : diameter_(diameter), signSize_(signSize) {
  set_size_request(diameter, diameter);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

bool PlayBadge::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double cx = get_allocated_width() / 2.0;
  const double cy = get_allocated_height() / 2.0;
  cr->arc(cx, cy, diameter_ / 2.0, 0, 2 * M_PI);
  cr->set_source_rgba(0, 0, 0, kPlayBadgeOpacity);
  cr->fill();
  // The triangle within the sign's square, optically centred a little to the right.
  const double s = signSize_;
  const double left = cx - s * 0.25;
  cr->move_to(left, cy - s * 0.32);
  cr->line_to(left + s * 0.55, cy);
  cr->line_to(left, cy + s * 0.32);
  cr->close_path();
  cr->set_source_rgb(1, 1, 1);
  cr->fill();
  return true;
}

}  // namespace ui
