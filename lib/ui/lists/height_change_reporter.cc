#include "ui/lists/height_change_reporter.h"

namespace ui {

HeightChangeReporter::HeightChangeReporter(std::function<void(double)> onHeightChanged)
    : onHeightChanged_(std::move(onHeightChanged)) {}

void HeightChangeReporter::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Bin::on_size_allocate(allocation);
  const std::optional<int> old = previousHeight_;
  const int now = allocation.get_height();
  previousHeight_ = now;
  const bool report = !key_ || key_ != previousKey_;
  previousKey_ = key_;
  if (old && *old != now && report && onHeightChanged_) onHeightChanged_(now - *old);
}

}  // namespace ui
