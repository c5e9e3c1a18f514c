// The overlay's rows as the tests read them: the value on show under a label.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "features/calls/call_stats_overlay.h"

namespace callstest {

inline std::string shownUnder(const calls::CallStatsOverlay& overlay, std::string_view label) {
  const auto& labels = calls::CallStatsOverlay::rowLabels();
  const auto it = std::find(labels.begin(), labels.end(), label);
  if (it == labels.end()) return "(no row " + std::string(label) + ")";
  return overlay.rowTexts()[static_cast<std::size_t>(it - labels.begin())];
}

}  // namespace callstest
