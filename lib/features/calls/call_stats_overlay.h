// The statistics box of the in-call page: fifteen labelled rows showing the latest sample
// of the process-wide CallStatsDeriver. Before the first sample the values read "—"; a
// tick that publishes nothing leaves the last sample shown.
//
// One widget paints all the rows from a picture of itself kept between frames, its ground
// and text already blended, so a frame is one copy of it: a sample lays out and repaints,
// on the picture itself, only the rows whose text changed and invalidates only those, and
// the size is asked again only when a value is wider than any seen before. Assistive
// technologies read the rows as the widget's accessible name.
#pragma once

#include <cairomm/surface.h>
#include <gtkmm/drawingarea.h>
#include <pangomm/fontdescription.h>
#include <pangomm/layout.h>

#include <array>
#include <string>

#include "core/state/subscription.h"
#include "features/calls/call_stats.h"

namespace calls {

inline constexpr int kCallStatsRows = 15;

class CallStatsOverlay : public Gtk::DrawingArea {
 public:
  CallStatsOverlay();
  // The fifteen values of a sample, in row order.
  static std::array<std::string, kCallStatsRows> rowValues(const CallStatsView& view);
  static const std::array<const char*, kCallStatsRows>& rowLabels();

  void showSample(const CallStatsView& view);
  // The values on show, in row order.
  const std::array<std::string, kCallStatsRows>& rowTexts() const { return shown_; }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;
  void get_preferred_height_vfunc(int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_style_updated() override;

 private:
  Pango::FontDescription font();
  void makeLayouts();
  void measure();
  void paintRow(const Cairo::RefPtr<Cairo::Context>& cr, int row);
  void updateAccessibleText();

  Pango::FontDescription font_;
  std::array<Glib::RefPtr<Pango::Layout>, kCallStatsRows> labels_;
  std::array<Glib::RefPtr<Pango::Layout>, kCallStatsRows> values_;
  std::array<std::string, kCallStatsRows> shown_;
  int rowHeight_ = 0;
  int labelColumn_ = 0;  // the labels' column, at least its set width
  int valueWidth_ = 0;   // the widest value seen: the box never narrows under a sample
  Cairo::RefPtr<Cairo::ImageSurface> picture_;  // the text over the ground
  core::Subscription feed_;
};

}  // namespace calls
