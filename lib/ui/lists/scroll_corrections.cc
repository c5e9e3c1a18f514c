#include "ui/lists/scroll_corrections.h"

#include <gtk/gtk.h>

#include <unordered_map>

namespace ui {

namespace {

std::unordered_map<GtkAdjustment*, double>& table() {
  static std::unordered_map<GtkAdjustment*, double> t;
  return t;
}

void forget(gpointer, GObject* finalized) {
  table().erase(reinterpret_cast<GtkAdjustment*>(finalized));
}

}  // namespace

double ScrollCorrections::get(GtkAdjustment* position) const {
  auto it = table().find(position);
  return it == table().end() ? 0.0 : it->second;
}

void ScrollCorrections::add(GtkAdjustment* position, double delta) {
  if (!position) return;
  auto [it, inserted] = table().try_emplace(position, 0.0);
  if (inserted) g_object_weak_ref(G_OBJECT(position), forget, nullptr);
  it->second += delta;
}

double ScrollCorrections::take(GtkAdjustment* position) {
  auto it = table().find(position);
  if (it == table().end()) return 0.0;
  const double v = it->second;
  it->second = 0.0;
  return v;
}

std::size_t ScrollCorrections::size() const { return table().size(); }

ScrollCorrections& pendingScrollCorrections() {
  static ScrollCorrections corrections;
  return corrections;
}

}  // namespace ui
