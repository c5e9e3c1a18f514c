#include "ui/text/block_selection.h"

#include <glibmm/main.h>
#include <gtkmm/clipboard.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <functional>

namespace ui {

namespace {

// How the part of a selection in labels other than the pressed one looks.
constexpr guint16 kSelectionFill[3] = {0x3500, 0x8400, 0xE400};
constexpr guint16 kSelectionText = 0xFFFF;

void collectLabels(Gtk::Widget& w, std::vector<Gtk::Label*>& out) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&w)) {
    if (label->get_selectable()) out.push_back(label);
    return;
  }
  if (auto* c = dynamic_cast<Gtk::Container*>(&w)) {
    for (Gtk::Widget* child : c->get_children()) collectLabels(*child, out);
  }
}

// The character of `label` under a point in its own coordinates, as the label itself
// finds it for a drag.
int offsetAt(Gtk::Label& label, double x, double y) {
  Glib::RefPtr<Pango::Layout> layout = label.get_layout();
  if (!layout) return 0;
  int lx = 0, ly = 0;
  label.get_layout_offsets(lx, ly);
  const Gtk::Allocation a = label.get_allocation();
  const int px = static_cast<int>(x) + a.get_x() - lx;
  const int py = static_cast<int>(y) + a.get_y() - ly;
  int index = 0, trailing = 0;
  layout->xy_to_index(px * PANGO_SCALE, py * PANGO_SCALE, index, trailing);
  const char* text = pango_layout_get_text(layout->gobj());
  return static_cast<int>(g_utf8_pointer_to_offset(text, text + index)) + trailing;
}

}  // namespace

BlockSelection::BlockSelection() : alive_(std::make_shared<BlockSelection*>(this)) {}

BlockSelection::~BlockSelection() {
  alive_.reset();
  applyLater_.disconnect();
  for (sigc::connection& c : connections_) c.disconnect();
}

void BlockSelection::adopt(size_t order, Gtk::Widget& root) {
  std::vector<Gtk::Label*> found;
  collectLabels(root, found);
  if (found.empty()) return;
  auto at = std::upper_bound(labels_.begin(), labels_.end(), order,
                             [](size_t o, const Entry& e) { return o < e.order; });
  std::vector<Entry> entries;
  for (Gtk::Label* l : found) entries.push_back({order, l});
  const int inserted = static_cast<int>(at - labels_.begin());
  labels_.insert(at, entries.begin(), entries.end());
  // Entries after the new ones moved.
  const int count = static_cast<int>(entries.size());
  for (Point* p : {&anchor_, &focus_}) {
    if (p->entry >= inserted) p->entry += count;
  }
  for (Gtk::Label* l : found) connect(*l);
}

void BlockSelection::connect(Gtk::Label& label) {
  Gtk::Label* l = &label;
  connections_.push_back(label.signal_button_press_event().connect(
      [this, l](GdkEventButton* e) { return onPress(*l, e); }, false));
  connections_.push_back(label.signal_motion_notify_event().connect(
      [this, l](GdkEventMotion* e) { return onMotion(*l, e); }, false));
  connections_.push_back(label.signal_button_release_event().connect(
      [this, l](GdkEventButton*) { return onRelease(*l); }, false));
  // gtkmm has no wrapper of the copy signal; the hook outlives neither side.
  auto* hook = new CopyHook{alive_, l};
  g_signal_connect_data(
      label.gobj(), "copy-clipboard", G_CALLBACK(&BlockSelection::copyHook), hook,
      [](gpointer data, GClosure*) { delete static_cast<CopyHook*>(data); }, GConnectFlags(0));
}

void BlockSelection::copyHook(GtkLabel*, gpointer data) {
  auto* hook = static_cast<CopyHook*>(data);
  if (auto self = hook->self.lock()) (*self)->onCopy(*hook->label);
}

int BlockSelection::entryOf(const Gtk::Label* label) const {
  for (size_t i = 0; i < labels_.size(); ++i) {
    if (labels_[i].label == label) return static_cast<int>(i);
  }
  return -1;
}

bool BlockSelection::onPress(Gtk::Label& label, GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS ||
      (event->state & GDK_SHIFT_MASK)) {
    return false;
  }
  // A new selection starts: what other labels held goes.
  spanning_ = false;
  for (Entry& e : labels_) unhighlight(e);
  for (const Entry& e : labels_) {
    int from = 0, to = 0;
    if (e.label != &label && e.label->get_selection_bounds(from, to)) e.label->select_region(0, 0);
  }
  anchor_ = Point{entryOf(&label), offsetAt(label, event->x, event->y)};
  focus_ = anchor_;
  spanning_ = false;
  return false;
}

bool BlockSelection::onMotion(Gtk::Label& label, GdkEventMotion* event) {
  if (!(event->state & GDK_BUTTON1_MASK) || anchor_.entry < 0 ||
      labels_[anchor_.entry].label != &label) {
    return false;
  }
  const Point p = pointAt(label, event->x, event->y);
  if (p.entry < 0) return false;
  const bool spanning = p.entry != anchor_.entry;
  if (!spanning && !spanning_) return false;  // the label's own drag
  focus_ = p;
  spanning_ = spanning;
  if (!spanning) {
    for (Entry& e : labels_) unhighlight(e);
    return false;
  }
  // The label's own drag handling runs after this and would set its own selection; the
  // whole span is put back once the event is through.
  scheduleApply();
  return false;
}

bool BlockSelection::onRelease(Gtk::Label& label) {
  if (spanning_ && anchor_.entry >= 0 && labels_[anchor_.entry].label == &label) scheduleApply();
  return false;
}

void BlockSelection::onCopy(Gtk::Label& label) {
  if (!spansLabels()) return;
  Gtk::Clipboard::get()->set_text(selectedText());
  g_signal_stop_emission_by_name(label.gobj(), "copy-clipboard");
}

BlockSelection::Point BlockSelection::pointAt(Gtk::Label& from, double x, double y) const {
  Point last;
  for (size_t i = 0; i < labels_.size(); ++i) {
    Gtk::Label& l = *labels_[i].label;
    if (!l.get_is_drawable()) continue;
    int lx = 0, ly = 0;
    if (!from.translate_coordinates(l, static_cast<int>(x), static_cast<int>(y), lx, ly)) continue;
    if (ly < 0) {
      // Above this label: the point is in the gap after the last one passed, or before all.
      if (last.entry < 0) return Point{static_cast<int>(i), 0};
      return last;
    }
    if (ly < l.get_allocated_height()) return Point{static_cast<int>(i), offsetAt(l, lx, ly)};
    last = Point{static_cast<int>(i), -1};
  }
  return last;
}

void BlockSelection::scheduleApply() {
  if (applyLater_.connected()) return;
  applyLater_ = Glib::signal_idle().connect(
      [this] {
        apply();
        return false;
      },
      G_PRIORITY_HIGH);
}

void BlockSelection::apply() {
  if (anchor_.entry < 0 || focus_.entry < 0) return;
  const bool forward = focus_.entry > anchor_.entry ||
                       (focus_.entry == anchor_.entry && focus_.offset >= anchor_.offset);
  const Point& first = forward ? anchor_ : focus_;
  const Point& last = forward ? focus_ : anchor_;
  for (int i = 0; i < static_cast<int>(labels_.size()); ++i) {
    Entry& e = labels_[i];
    if (!spanning_ || i < first.entry || i > last.entry) {
      unhighlight(e);
      continue;
    }
    int from = 0, to = 0;
    part(i, first, last, from, to);
    if (i == anchor_.entry) {
      // The label pressed keeps a selection of its own (it has the focus and the copy key).
      int curFrom = 0, curTo = 0;
      if (!e.label->get_selection_bounds(curFrom, curTo) || std::min(curFrom, curTo) != from ||
          std::max(curFrom, curTo) != to) {
        e.label->select_region(from, to);
      }
      continue;
    }
    // A label owns its selection only while it holds the primary selection, so the other
    // labels show their part as a highlight.
    highlight(e, from, to);
  }
}

void BlockSelection::part(int i, const Point& first, const Point& last, int& from, int& to) const {
  const int length = static_cast<int>(labels_[i].label->get_text().size());
  from = i == first.entry ? (first.offset < 0 ? length : std::min(first.offset, length)) : 0;
  to = i == last.entry ? (last.offset < 0 ? length : std::min(last.offset, length)) : length;
}

void BlockSelection::highlight(Entry& e, int from, int to) {
  if (e.highlighted && e.from == from && e.to == to) return;
  e.highlighted = true;
  e.from = from;
  e.to = to;
  const Glib::ustring text = e.label->get_text();
  const char* base = text.c_str();
  const auto start = static_cast<guint>(g_utf8_offset_to_pointer(base, from) - base);
  const auto end = static_cast<guint>(g_utf8_offset_to_pointer(base, to) - base);
  PangoAttrList* list = pango_attr_list_new();
  for (PangoAttribute* a :
       {pango_attr_background_new(kSelectionFill[0], kSelectionFill[1], kSelectionFill[2]),
        pango_attr_foreground_new(kSelectionText, kSelectionText, kSelectionText)}) {
    a->start_index = start;
    a->end_index = end;
    pango_attr_list_insert(list, a);
  }
  gtk_label_set_attributes(e.label->gobj(), list);
  pango_attr_list_unref(list);
}

void BlockSelection::unhighlight(Entry& e) {
  if (!e.highlighted) return;
  e.highlighted = false;
  gtk_label_set_attributes(e.label->gobj(), nullptr);
}

bool BlockSelection::spansLabels() const { return spanning_; }

std::string BlockSelection::selectedText() const {
  if (!spanning_) {
    for (const Entry& e : labels_) {
      int from = 0, to = 0;
      if (!e.label->get_selection_bounds(from, to)) continue;
      return e.label->get_text().substr(std::min(from, to), std::abs(to - from)).raw();
    }
    return {};
  }
  const bool forward = focus_.entry > anchor_.entry;
  const Point& first = forward ? anchor_ : focus_;
  const Point& last = forward ? focus_ : anchor_;
  std::string out;
  for (int i = first.entry; i <= last.entry; ++i) {
    int from = 0, to = 0;
    part(i, first, last, from, to);
    if (i != first.entry) out += '\n';
    out += labels_[i].label->get_text().substr(from, std::max(0, to - from)).raw();
  }
  return out;
}

}  // namespace ui
