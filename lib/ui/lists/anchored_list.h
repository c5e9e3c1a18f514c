// AnchoredListPhysics: keeps a scrolled window anchored to its bottom edge, as a chat's
// message list is: its scroll position is the distance from the bottom, which stays the
// same when the content grows or shrinks. A pending correction of
// pendingScrollCorrections() (a collapsible section inside opened or closed) is added to
// that distance at the next change of the content's size, clamped to the scroll extent,
// so the content above the section stays where it was on screen. GTK updates the scroll
// extent before it lays out the content, so the sections report their change after the
// dimensions did; the correction is applied once the content's layout of that pass is done.
//
//   ui::AnchoredListPhysics physics(scrolledWindow);   // lives as long as the list
//
// findAnchoredList() walks from a widget towards the root and gives the vertical
// adjustment of the first enclosing scrolled window that has such physics, or null.
#pragma once

#include <sigc++/connection.h>

typedef struct _GtkAdjustment GtkAdjustment;
typedef struct _GtkWidget GtkWidget;

namespace Gtk {
class ScrolledWindow;
class Widget;
}  // namespace Gtk

namespace ui {

class AnchoredListPhysics {
 public:
  explicit AnchoredListPhysics(Gtk::ScrolledWindow& list);
  ~AnchoredListPhysics();
  AnchoredListPhysics(const AnchoredListPhysics&) = delete;
  AnchoredListPhysics& operator=(const AnchoredListPhysics&) = delete;

  // Distance of the viewport's bottom edge from the content's bottom edge.
  double offsetFromBottom() const { return offset_; }
  GtkAdjustment* position() const { return adjustment_; }

  // The offset for new content dimensions: the ordinary one (unchanged distance from the
  // bottom), plus a pending correction, clamped to 0..maxExtent. Consumes the correction.
  static double adjustedOffset(GtkAdjustment* position, double ordinary, double maxExtent);

 private:
  void onValueChanged();
  void onDimensionsChanged();
  void onContentAllocated();
  void setOffset(double offset, double maxExtent);

  Gtk::ScrolledWindow& list_;
  GtkAdjustment* adjustment_;
  double offset_ = 0.0;
  double lastUpper_ = 0.0;
  double lastPage_ = 0.0;
  bool applying_ = false;
  bool dimensionsChanged_ = false;
  sigc::connection valueChanged_;
  sigc::connection changed_;
  sigc::connection allocated_;
};

GtkAdjustment* findAnchoredList(Gtk::Widget& from);

}  // namespace ui
