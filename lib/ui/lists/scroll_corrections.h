// Height changes of collapsible sections waiting to be applied to a bottom-anchored list.
//
// A process-wide table from a list's scroll position (its vertical adjustment) to a
// correction in pixels. Entries do not keep their adjustment alive: an entry disappears
// when its adjustment is finalised. Main loop only.
#pragma once

#include <cstddef>

typedef struct _GtkAdjustment GtkAdjustment;

namespace ui {

class ScrollCorrections {
 public:
  // The pending correction, 0 without an entry.
  double get(GtkAdjustment* position) const;
  // Creates the entry (at 0) when needed, then adds `delta`.
  void add(GtkAdjustment* position, double delta);
  // The pending correction, leaving 0 in its place.
  double take(GtkAdjustment* position);
  std::size_t size() const;
};

ScrollCorrections& pendingScrollCorrections();

}  // namespace ui
