#include "app/root/overlay_entries.h"

#include <algorithm>

namespace app {
namespace {
OverlayEntries* gEntries = nullptr;
}

OverlayEntries::OverlayEntries() { gEntries = this; }

OverlayEntries::~OverlayEntries() {
  if (gEntries == this) gEntries = nullptr;
}

Gtk::Widget* OverlayEntries::insert(std::unique_ptr<Gtk::Widget> entry) {
  Gtk::Widget* raw = entry.get();
  add_overlay(*raw);
  raw->show();
  entries_.push_back(std::move(entry));
  return raw;
}

void OverlayEntries::remove(Gtk::Widget* entry) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [entry](const auto& held) { return held.get() == entry; });
  if (it == entries_.end()) return;
  std::unique_ptr<Gtk::Widget> gone = std::move(*it);
  entries_.erase(it);
  Gtk::Container::remove(*gone);
  releaseLater(std::move(gone));
}

bool OverlayEntries::contains(const Gtk::Widget* entry) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [entry](const auto& held) { return held.get() == entry; });
}

Gtk::Widget* insertOverlayEntry(std::unique_ptr<Gtk::Widget> entry) {
  return gEntries ? gEntries->insert(std::move(entry)) : nullptr;
}

void removeOverlayEntry(Gtk::Widget* entry) {
  if (gEntries && entry) gEntries->remove(entry);
}

bool hasOverlayEntry(const Gtk::Widget* entry) { return gEntries && gEntries->contains(entry); }

void releaseLater(std::unique_ptr<Gtk::Widget> widget) {
  if (!widget) return;
  Glib::signal_idle().connect_once(
      [held = std::shared_ptr<Gtk::Widget>(std::move(widget))]() mutable { held.reset(); });
}

}  // namespace app
