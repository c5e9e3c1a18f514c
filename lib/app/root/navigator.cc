#include "app/root/navigator.h"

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

Gtk::Window* Navigator::window() { return dynamic_cast<Gtk::Window*>(get_toplevel()); }

Navigator* navigator() { return gNavigator; }

}  // namespace app
