#include "app/home/overlay_layer.h"

#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <utility>

#include "app/home/page_slot.h"
#include "app/home/placeholders.h"

namespace app {

namespace {

Gtk::Window* windowOf(Gtk::Widget& widget) {
  return dynamic_cast<Gtk::Window*>(widget.get_toplevel());
}

bool isWithin(Gtk::Widget* widget, Gtk::Widget& area) {
  return widget && (widget == &area || widget->is_ancestor(area));
}

}  // namespace

// A widget that had the focus, held weakly: it may go before anyone asks for it again.
class OverlayLayer::FocusMark {
 public:
  FocusMark() = default;
  ~FocusMark() { clear(); }
  FocusMark(const FocusMark&) = delete;
  FocusMark& operator=(const FocusMark&) = delete;

  void set(Gtk::Widget* widget) {
    clear();
    if (!widget) return;
    widget_ = widget->gobj();
    g_object_add_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
  }
  void clear() {
    if (!widget_) return;
    g_object_remove_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer*>(&widget_));
    widget_ = nullptr;
  }
  // The widget, if it is still in `window` and can take the focus.
  Gtk::Widget* usableIn(Gtk::Window* window) const {
    if (!widget_ || !window) return nullptr;
    Gtk::Widget* widget = Glib::wrap(widget_);
    if (widget->get_toplevel() != window || !widget->is_sensitive() || !widget->is_visible()) {
      return nullptr;
    }
    return widget;
  }

 private:
  GtkWidget* widget_ = nullptr;
};

struct OverlayLayer::Entry {
  std::string key;
  std::unique_ptr<Gtk::Widget> widget;
  // Where the focus was inside it when a newer overlay took it.
  FocusMark innerFocus;
};

OverlayLayer::OverlayLayer(core::Container& container, Gtk::Overlay& host)
    : container_(container), host_(host), pageFocus_(std::make_unique<FocusMark>()) {}

OverlayLayer::~OverlayLayer() {
  for (auto& entry : stack_) static_cast<Gtk::Container&>(host_).remove(*entry->widget);
  stack_.clear();
}

OverlayLayer::Entry* OverlayLayer::find(const std::string& key) const {
  auto at = std::find_if(stack_.begin(), stack_.end(),
                         [&](const auto& entry) { return entry->key == key; });
  return at == stack_.end() ? nullptr : at->get();
}

void OverlayLayer::show(const std::string& key) {
  if (find(key)) {
    raise(key);
    return;
  }
  HomePage page = buildOverlayPage(key, container_);
  if (!page.widget) return;
  auto entry = std::make_unique<Entry>();
  entry->key = key;
  entry->widget = std::move(page.widget);
  host_.add_overlay(*entry->widget);
  entry->widget->show();
  stack_.push_back(std::move(entry));
  takeFocus(*stack_.back());
}

void OverlayLayer::raise(const std::string& key) {
  auto at = std::find_if(stack_.begin(), stack_.end(),
                         [&](const auto& entry) { return entry->key == key; });
  if (at == stack_.end()) return;
  if (at + 1 != stack_.end()) {
    std::rotate(at, at + 1, stack_.end());
    host_.reorder_overlay(*stack_.back()->widget, -1);
  }
  takeFocus(*stack_.back());
}

void OverlayLayer::remove(const std::string& key) {
  auto at = std::find_if(stack_.begin(), stack_.end(),
                         [&](const auto& entry) { return entry->key == key; });
  if (at == stack_.end()) return;
  std::unique_ptr<Entry> entry = std::move(*at);
  stack_.erase(at);
  Gtk::Window* window = windowOf(host_);
  const bool hadFocus = window && isWithin(window->get_focus(), *entry->widget);
  static_cast<Gtk::Container&>(host_).remove(*entry->widget);
  dropPageLater(std::move(entry->widget));
  if (!hadFocus) return;
  if (!stack_.empty()) {
    Entry& top = *stack_.back();
    Gtk::Widget* inner = top.innerFocus.usableIn(window);
    if (inner && isWithin(inner, *top.widget)) {
      inner->grab_focus();
    } else {
      takeFocus(top);
    }
  } else if (Gtk::Widget* before = pageFocus_->usableIn(window)) {
    before->grab_focus();
  }
}

Gtk::Widget* OverlayLayer::overlay(const std::string& key) const {
  Entry* entry = find(key);
  return entry ? entry->widget.get() : nullptr;
}

std::vector<std::string> OverlayLayer::keys() const {
  std::vector<std::string> keys;
  for (const auto& entry : stack_) keys.push_back(entry->key);
  return keys;
}

void OverlayLayer::takeFocus(Entry& entry) {
  Gtk::Widget& widget = *entry.widget;
  Gtk::Window* window = windowOf(host_);
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  if (isWithin(focus, widget)) return;
  // Remember where the focus comes from: inside another overlay, or on the page below.
  if (focus) {
    auto owner = std::find_if(stack_.begin(), stack_.end(),
                              [&](const auto& other) { return isWithin(focus, *other->widget); });
    if (owner != stack_.end()) {
      (*owner)->innerFocus.set(focus);
    } else {
      pageFocus_->set(focus);
    }
  }
  if (!widget.child_focus(Gtk::DIR_TAB_FORWARD) && widget.get_can_focus()) widget.grab_focus();
}

}  // namespace app
