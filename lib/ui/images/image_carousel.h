// ImageCarousel: network pictures shown one at a time, each fitted into the carousel's box
// (loaded through the image cache with refererHeaders, like CachedNetworkImage). It moves
// sideways and loops: after the last comes the first. It never advances by itself. With
// two or more pictures it shows page dots and previous/next arrows; with one or none it
// shows neither, and with none it is an empty area of its size.
//
//   auto* c = Gtk::make_managed<ui::ImageCarousel>(urls, 300, 200);
#pragma once

#include <gtkmm/overlay.h>

#include <string>
#include <vector>

namespace Gtk {
class Box;
class Button;
class Stack;
}  // namespace Gtk

namespace ui {

class CachedNetworkImage;

class ImageCarousel : public Gtk::Overlay {
 public:
  ImageCarousel(std::vector<std::string> urls, int width, int height);

  int count() const { return static_cast<int>(urls_.size()); }
  int current() const { return current_; }
  const std::vector<std::string>& urls() const { return urls_; }
  // Moves by one page, looping at both ends; nothing with fewer than two pictures.
  void next();
  void previous();
  void showPage(int index);

  bool showsDots() const;
  bool showsArrows() const;
  Gtk::Button* nextButton() { return next_; }
  Gtk::Button* previousButton() { return previous_; }
  // The picture of page `index` (null out of range).
  CachedNetworkImage* pageImage(int index) const;

 private:
  void markDots();

  std::vector<std::string> urls_;
  int current_ = 0;
  Gtk::Stack* stack_ = nullptr;
  Gtk::Box* dots_ = nullptr;
  Gtk::Button* previous_ = nullptr;
  Gtk::Button* next_ = nullptr;
  std::vector<CachedNetworkImage*> pages_;
  std::vector<Gtk::Widget*> dotWidgets_;
};

}  // namespace ui
