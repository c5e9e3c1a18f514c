// The root navigator: the home page at the bottom and the few full pages pushed over it
// (for example the ban notice). Code without a view of its own finds it, and the window
// for its dialogs, through navigator().
#pragma once

#include <gtkmm.h>

#include <memory>
#include <vector>

namespace app {

class Navigator : public Gtk::Overlay {
 public:
  Navigator();
  ~Navigator() override;

  void setHomePage(Gtk::Widget& page);
  // The navigator keeps the page until it is popped; pages cover everything below them.
  void push(std::unique_ptr<Gtk::Widget> page);
  void pop();
  // Takes `page` off wherever it is (nothing when it is not here); it is freed on a later
  // turn of the loop, so a page may leave from its own handlers. replacePage() puts `next` in
  // its place on top.
  void removePage(Gtk::Widget& page);
  void replacePage(Gtk::Widget& page, std::unique_ptr<Gtk::Widget> next);
  bool holds(const Gtk::Widget& page) const;
  std::size_t depth() const { return pages_.size(); }

  // The window the navigator is shown in (null before it is placed in one).
  Gtk::Window* window();

 private:
  std::vector<std::unique_ptr<Gtk::Widget>> pages_;
};

// The navigator of the root view, or null before it exists.
Navigator* navigator();

}  // namespace app
