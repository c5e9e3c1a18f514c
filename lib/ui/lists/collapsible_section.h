// CollapsibleSection: an expandable block (arrow at the leading side, title, content that
// slides open in 200 ms), collapsed at first. Inside a bottom-anchored list it records its
// own height changes during the 250 ms after a toggle as a pending scroll correction of
// that list, so the content above it stays still; other height changes (a re-layout, an
// image loading inside) are not recorded.
//
// DetailsContentWrapper: the wrapper of an HTML details element's content. It records a
// height change of the anchored list only in a layout where the element opened or closed.
#pragma once

#include <gtkmm/box.h>

#include <string>

#include "core/async/clock.h"

typedef struct _GtkAdjustment GtkAdjustment;

namespace Gtk {
class Image;
class Revealer;
}  // namespace Gtk

namespace ui {

class HeightChangeReporter;
class TapArea;

class CollapsibleSection : public Gtk::Box {
 public:
  // Takes ownership of the (managed or not) widgets.
  CollapsibleSection(Gtk::Widget* title, Gtk::Widget* content);
  ~CollapsibleSection() override;

  bool expanded() const { return expanded_; }
  void toggle();
  // The adjustment remembered by the last toggle, while its 250 ms window runs.
  GtkAdjustment* rememberedPosition() const { return remembered_; }

 private:
  void onHeightChanged(double delta);
  void remember(GtkAdjustment* position);

  HeightChangeReporter* reporter_;
  TapArea* header_;
  Gtk::Image* arrow_;
  Gtk::Revealer* revealer_;
  bool expanded_ = false;
  GtkAdjustment* remembered_ = nullptr;
  core::TimerHandle window_;
};

class DetailsContentWrapper : public Gtk::Box {
 public:
  explicit DetailsContentWrapper(Gtk::Widget* content);
  void setOpen(bool open);
  bool open() const { return open_; }

 private:
  HeightChangeReporter* reporter_;
  Gtk::Widget* content_;
  bool open_ = false;
};

}  // namespace ui
