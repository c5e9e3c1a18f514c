#include "app/root/navigator.h"

#include <algorithm>

#include "app/root/overlay_entries.h"

namespace app {

namespace {
Navigator* gNavigator = nullptr;
}

Navigator::Navigator() { gNavigator = this; }

Navigator::~Navigator() {
  if (gNavigator == this) gNavigator = nullptr;
}

void Navigator::setHomePage(Gtk::Widget& page) {
  if (get_child()) remove();
  add(page);
  page.show();
}

void Navigator::push(std::unique_ptr<Gtk::Widget> page) {
  page->get_style_context()->add_class("pushed-page");
  add_overlay(*page);
  page->show();
  pages_.push_back(std::move(page));
}

void Navigator::pop() {
  if (pages_.empty()) return;
  Gtk::Container::remove(*pages_.back());
  pages_.pop_back();
}

void Navigator::removePage(Gtk::Widget& page) {
  auto it = std::find_if(pages_.begin(), pages_.end(),
                         [&page](const auto& held) { return held.get() == &page; });
  if (it == pages_.end()) return;
  std::unique_ptr<Gtk::Widget> gone = std::move(*it);
  pages_.erase(it);
  Gtk::Container::remove(*gone);
  releaseLater(std::move(gone));
}

void Navigator::replacePage(Gtk::Widget& page, std::unique_ptr<Gtk::Widget> next) {
  removePage(page);
  push(std::move(next));
}

bool Navigator::holds(const Gtk::Widget& page) const {
  return std::any_of(pages_.begin(), pages_.end(),
                     [&page](const auto& held) { return held.get() == &page; });
}

Gtk::Window* Navigator::window() { return dynamic_cast<Gtk::Window*>(get_toplevel()); }

Navigator* navigator() { return gNavigator; }

}  // namespace app
