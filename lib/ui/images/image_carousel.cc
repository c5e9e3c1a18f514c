#include "ui/images/image_carousel.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/stack.h>

#include <tuple>

#include "ui/common/kit_css.h"
#include "ui/images/cached_image.h"

namespace ui {

namespace {

constexpr int kCarouselSlideMs = 250;
constexpr int kCarouselArrowSize = 32;
constexpr int kCarouselDotGap = 6;

std::string carouselCss(const AppPalette&) {
  std::string css;
  css += ".image-carousel { background-color: @borderLight; }\n";
  css +=
      "button.carousel-arrow { background-image: none; background-color: alpha(black, 0.35);"
      " border: none; border-radius: 16px; box-shadow: none; padding: 0; min-width: 32px;"
      " min-height: 32px; margin: 0 8px; }\n";
  css += "button.carousel-arrow image { color: #FFFFFF; }\n";
  css += "button.carousel-arrow:hover { background-color: alpha(black, 0.55); }\n";
  css += ".carousel-dots { margin-bottom: 8px; }\n";
  css +=
      ".carousel-dot { background-color: alpha(white, 0.55); min-width: 6px; min-height: 6px;"
      " border-radius: 3px; }\n";
  css += ".carousel-dot.active { background-color: #FFFFFF; min-width: 14px; }\n";
  return css;
}

}  // namespace

ImageCarousel::ImageCarousel(std::vector<std::string> urls, int width, int height)
    : urls_(std::move(urls)) {
  ensureKitCss("image-carousel", carouselCss);
  get_style_context()->add_class("image-carousel");
  set_size_request(width, height);
  stack_ = Gtk::make_managed<Gtk::Stack>();
  stack_->set_transition_duration(kCarouselSlideMs);
  stack_->set_hhomogeneous(true);
  stack_->set_vhomogeneous(true);
  for (std::size_t i = 0; i < urls_.size(); ++i) {
    CachedImageOptions options;
    options.url = urls_[i];
    options.width = width;
    options.height = height;
    options.fit = BoxFit::contain;
    options.decodeWidth = width * 2;
    options.decodeHeight = height * 2;
    auto* image = Gtk::make_managed<CachedNetworkImage>(std::move(options));
    pages_.push_back(image);
    stack_->add(*image, "page" + std::to_string(i));
  }
  add(*stack_);
  if (urls_.size() < 2) return;

  previous_ = Gtk::make_managed<Gtk::Button>();
  next_ = Gtk::make_managed<Gtk::Button>();
  for (auto [button, icon, name] : {std::tuple{previous_, "go-previous-symbolic", "上一张"},
                                    std::tuple{next_, "go-next-symbolic", "下一张"}}) {
    auto* arrow = Gtk::make_managed<Gtk::Image>();
    arrow->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
    arrow->set_pixel_size(kCarouselArrowSize / 2);
    button->add(*arrow);
    button->get_style_context()->add_class("carousel-arrow");
    button->set_tooltip_text(name);
    button->set_valign(Gtk::ALIGN_CENTER);
    add_overlay(*button);
  }
  previous_->set_halign(Gtk::ALIGN_START);
  next_->set_halign(Gtk::ALIGN_END);
  previous_->signal_clicked().connect([this] { previous(); });
  next_->signal_clicked().connect([this] { this->next(); });

  dots_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kCarouselDotGap);
  dots_->get_style_context()->add_class("carousel-dots");
  dots_->set_halign(Gtk::ALIGN_CENTER);
  dots_->set_valign(Gtk::ALIGN_END);
  for (std::size_t i = 0; i < urls_.size(); ++i) {
    auto* dot = Gtk::make_managed<Gtk::Box>();
    dot->get_style_context()->add_class("carousel-dot");
    dot->set_valign(Gtk::ALIGN_CENTER);
    dots_->pack_start(*dot, Gtk::PACK_SHRINK);
    dotWidgets_.push_back(dot);
  }
  add_overlay(*dots_);
  set_overlay_pass_through(*dots_, true);
  markDots();
}

void ImageCarousel::next() {
  if (count() < 2) return;
  stack_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT);
  current_ = (current_ + 1) % count();
  stack_->set_visible_child("page" + std::to_string(current_));
  markDots();
}

void ImageCarousel::previous() {
  if (count() < 2) return;
  stack_->set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_RIGHT);
  current_ = (current_ + count() - 1) % count();
  stack_->set_visible_child("page" + std::to_string(current_));
  markDots();
}

void ImageCarousel::showPage(int index) {
  if (index < 0 || index >= count() || index == current_) return;
  stack_->set_transition_type(index > current_ ? Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT
                                               : Gtk::STACK_TRANSITION_TYPE_SLIDE_RIGHT);
  current_ = index;
  stack_->set_visible_child("page" + std::to_string(current_));
  markDots();
}

void ImageCarousel::markDots() {
  for (int i = 0; i < static_cast<int>(dotWidgets_.size()); ++i) {
    auto style = dotWidgets_[i]->get_style_context();
    if (i == current_) {
      style->add_class("active");
    } else {
      style->remove_class("active");
    }
  }
}

bool ImageCarousel::showsDots() const { return dots_ != nullptr && dots_->get_visible(); }
bool ImageCarousel::showsArrows() const {
  return previous_ != nullptr && next_ != nullptr && previous_->get_visible() &&
         next_->get_visible();
}

CachedNetworkImage* ImageCarousel::pageImage(int index) const {
  if (index < 0 || index >= count()) return nullptr;
  return pages_[index];
}

}  // namespace ui
