// The statistics box of the in-call page: fifteen labelled rows showing the latest sample
// of the process-wide CallStatsDeriver. Before the first sample the values read "—"; a
// tick that publishes nothing leaves the last sample shown.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>

#include <array>

#include "core/state/subscription.h"
#include "features/calls/call_stats.h"

namespace calls {

inline constexpr int kCallStatsRows = 15;

class CallStatsOverlay : public Gtk::Box {
 public:
  CallStatsOverlay();
  // The fifteen values of a sample, in row order.
  static std::array<std::string, kCallStatsRows> rowValues(const CallStatsView& view);
  static const std::array<const char*, kCallStatsRows>& rowLabels();

  void showSample(const CallStatsView& view);

 private:
  Gtk::Grid grid_;
  std::array<Gtk::Label*, kCallStatsRows> values_{};
  std::array<std::string, kCallStatsRows> shown_;  // what each value label holds
  core::Subscription feed_;
};

}  // namespace calls
