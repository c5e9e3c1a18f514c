/*
 * Keeps one number, the position in page units, and derives the picture from it: a whole number
 * puts that banner in the middle, a fraction lies between two. While slide_ runs, the position is
 * interpolated from from_ to to_; otherwise it is to_ itself. Drags, touchpad scrolls and the
 * autoplay timer change these values and cause a new allocation, in which placePages lays the
 * pages out; on_draw then scales the visible ones by their distance from the middle. Positions may
 * leave the range of indexes, so wrapPosition brings them back before they are compared with one.
 */
#include "features/bots/views/bot_discovery_carousel.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "features/bots/bot_record.h"
#include "ui/common/clip_frame.h"
#include "ui/common/tap_area.h"
#include "ui/images/cached_image.h"

namespace bots {

namespace {

constexpr double kCarouselBannerRadius = 8;
constexpr int kCarouselBannerTextLeft = 30;
constexpr int kCarouselIntroWidth = 220;
constexpr int kCarouselIntroHeight = 42;
constexpr int kCarouselIntroAbove = 10;
constexpr int kCarouselIntroBelow = 14;
constexpr int kCarouselIntroLines = 2;
// A press that moves less than this is a tap, not a drag.
constexpr double kCarouselDragSlop = 6;
// Pixels one unit of a touchpad's smooth scroll moves the banners.
constexpr double kCarouselTouchpadPixels = 30;
constexpr std::chrono::milliseconds kCarouselTouchpadSettle{200};

// Brings a position into [0, n). std::fmod keeps the sign of p, so a negative remainder is lifted
// by n: with 4 banners, -0.25 becomes 3.75 and 5 becomes 1.
double wrapPosition(double p, int n) {
  if (n <= 0) return 0;
  double r = std::fmod(p, n);
  return r < 0 ? r + n : r;
}

Gtk::Label* bannerLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  label->set_halign(Gtk::ALIGN_START);
  return label;
}

}  // namespace

BotBannerCarousel::BotBannerCarousel(std::vector<nlohmann::json> banners,
                                     std::function<void(const nlohmann::json&)> onTap)
    : banners_(std::move(banners)), onTap_(std::move(onTap)) {
  // With its own window, child coordinates start at the carousel's corner and pages reaching past
  // its sides are cut off.
  set_has_window(true);
  get_style_context()->add_class("bot-banner-carousel");
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK |
             Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK | Gdk::TOUCH_MASK);
  for (int i = 0; i < count(); ++i) {
    Gtk::Widget* page = buildPage(banners_[i], i);
    pages_.push_back(page);
    put(*page, 0, 0);
  }
  drag_ = Gtk::GestureDrag::create(*this);
  // In the capture phase the carousel sees the press before the banner under it, so a drag can
  // start on a tap area.
  drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag_->signal_drag_begin().connect([this](double, double) {
    dragging_ = false;
    dragged_ = 0;
    dragStart_ = position();
  });
  drag_->signal_drag_update().connect([this](double dx, double) {
    // Once dragging_ is set, moving back to within 6 pixels of the press still drags.
    if (!dragging_ && std::abs(dx) < kCarouselDragSlop) return;
    if (!dragging_) {
      dragging_ = true;
      drag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    }
    // dx is the whole offset since the press and dragBy adds what it gets to dragged_, so the
    // difference is the part not yet applied: updates of 10 and then 25 move the banners by 10 and
    // by 15.
    dragBy(dx - dragged_);
  });
  drag_->signal_drag_end().connect([this](double, double) {
    if (!dragging_) return;
    dragging_ = false;
    // The release that ends a drag reaches the banner after this: it is no tap.
    swallowTap_ = true;
    // A reset still pending from an earlier drag would clear the flag too early for this one.
    tapGuard_.disconnect();
    tapGuard_ = Glib::signal_idle().connect([this] {
      swallowTap_ = false;
      return false;
    });
    endDrag();
  });
  show_all();
  scheduleAdvance();
}

// The idle callback holds a bare this, so it must not outlive the carousel.
BotBannerCarousel::~BotBannerCarousel() { tapGuard_.disconnect(); }

Gtk::Widget* BotBannerCarousel::buildPage(const nlohmann::json& banner, int index) {
  auto* overlay = Gtk::make_managed<Gtk::Overlay>();
  ui::CachedImageOptions image;
  image.url = recordText(banner, "imageUrl");
  image.fit = ui::BoxFit::fitWidth;
  overlay->add(*Gtk::make_managed<ui::CachedNetworkImage>(std::move(image)));

  auto* shade = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  shade->get_style_context()->add_class("bot-banner-shade");
  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  text->set_valign(Gtk::ALIGN_CENTER);
  text->set_vexpand(true);
  text->set_margin_start(kCarouselBannerTextLeft);
  text->pack_start(*bannerLabel(recordText(banner, "title"), "bot-banner-title"),
                   Gtk::PACK_SHRINK);
  auto* intro = bannerLabel(recordText(banner, "introduction"), "bot-banner-intro");
  intro->set_line_wrap(true);
  intro->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // The line limit works only with both wrapping and ellipsizing on.
  intro->set_lines(kCarouselIntroLines);
  intro->set_ellipsize(Pango::ELLIPSIZE_END);
  intro->set_valign(Gtk::ALIGN_START);
  intro->set_yalign(0);
  intro->set_size_request(kCarouselIntroWidth, kCarouselIntroHeight);
  intro->set_max_width_chars(1);  // the box's width rules, not the text's
  intro->set_margin_top(kCarouselIntroAbove);
  intro->set_margin_bottom(kCarouselIntroBelow);
  text->pack_start(*intro, Gtk::PACK_SHRINK);
  text->pack_start(*bannerLabel("查看详情", "bot-banner-more"), Gtk::PACK_SHRINK);
  shade->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  overlay->add_overlay(*shade);

  auto* frame = Gtk::make_managed<ui::ClipFrame>(-1, -1, ui::ClipFrame::Shape::rounded,
                                                 kCarouselBannerRadius);
  frame->add(*overlay);
  auto* tap = Gtk::make_managed<ui::TapArea>(
      [this, index] {
        if (swallowTap_ || !onTap_) return;
        auto report = onTap_;  // the tap may navigate away and drop this carousel
        // Copied as well, because banners_ goes with the carousel while report may still read the
        // record.
        nlohmann::json banner = banners_[index];
        report(banner);
      },
      recordText(banner, "title"));
  tap->get_style_context()->add_class("bot-banner");
  tap->add(*frame);
  return tap;
}

// Asks for almost nothing, so the surrounding column decides the width and the pages cannot force
// it wider.
void BotBannerCarousel::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = 1;
  natural = 1;
}

void BotBannerCarousel::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = kBannerHeight;
}

void BotBannerCarousel::get_preferred_height_for_width_vfunc(int, int& minimum,
                                                             int& natural) const {
  minimum = natural = kBannerHeight;
}

void BotBannerCarousel::on_size_allocate(Gtk::Allocation& allocation) {
  set_allocation(allocation);
  if (auto window = get_window(); window && get_realized()) {
    window->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(),
                        allocation.get_height());
  }
  placePages();
}

// During a slide the target counts, so the index changes as the slide starts. Otherwise the nearer
// banner counts: with 3 banners, 2.6 rounds to 3 and wraps to 0.
int BotBannerCarousel::currentIndex() const {
  if (count() == 0) return 0;
  const double resting = slide_.running() ? to_ : position();
  return static_cast<int>(wrapPosition(std::round(resting), count())) % count();
}

double BotBannerCarousel::position() const {
  if (!slide_.running()) return to_;
  return from_ + (to_ - from_) * slide_.value();
}

// With 5 banners at position 0, index 4 starts as 4 and becomes -1, one page left of the middle.
double BotBannerCarousel::distance(int index) const {
  const int n = count();
  double d = index - wrapPosition(position(), n);
  // Into [-n/2, n/2): the loop shows the last banner left of the first.
  while (d >= n / 2.0) d -= n;
  while (d < -n / 2.0) d += n;
  return d;
}

// Falls evenly up to one page away and then stays: half a page gives 1 - 0.15 * 0.5 = 0.925, two
// pages still 0.85.
double BotBannerCarousel::pageScale(int index) const {
  const double d = std::min(1.0, std::abs(distance(index)));
  return 1.0 - (1.0 - kBannerNeighbourScale) * d;
}

// In a width of 1000 a page is 800 wide; the middle one starts at 100, its neighbours at 900 and
// -700. These are unscaled places, which on_draw shrinks only in the picture.
void BotBannerCarousel::placePages() {
  const int width = get_allocated_width();
  const int pageWidth = std::max(1, static_cast<int>(std::lround(width * kBannerViewport)));
  for (int i = 0; i < count(); ++i) {
    const double d = distance(i);
    Gtk::Allocation rect(
        static_cast<int>(std::lround(width / 2.0 + d * pageWidth - pageWidth / 2.0)), 0,
        pageWidth, kBannerHeight);
    // Pages two or more away lie outside the window and are not drawn.
    pages_[i]->set_child_visible(std::abs(d) < 2);
    int minimum = 0, natural = 0;
    pages_[i]->get_preferred_width(minimum, natural);  // GTK wants the sizes asked first
    pages_[i]->get_preferred_height_for_width(pageWidth, minimum, natural);
    pages_[i]->size_allocate(rect);
  }
}

bool BotBannerCarousel::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The middle page last, so it lies over its shrunk neighbours.
  std::vector<int> order(count());
  for (int i = 0; i < count(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [this](int a, int b) {
    return std::abs(distance(a)) > std::abs(distance(b));
  });
  for (int i : order) {
    Gtk::Widget* page = pages_[i];
    if (!page->get_child_visible()) continue;
    const auto rect = page->get_allocation();
    const double scale = pageScale(i);
    const double cx = rect.get_x() + rect.get_width() / 2.0;
    const double cy = rect.get_y() + rect.get_height() / 2.0;
    cr->save();
    // Moves the page's centre to the origin, scales and moves back, so the page shrinks towards
    // its own centre.
    cr->translate(cx, cy);
    cr->scale(scale, scale);
    cr->translate(-cx, -cy);
    propagate_draw(*page, cr);
    cr->restore();
  }
  return true;
}

bool BotBannerCarousel::on_scroll_event(GdkEventScroll* event) {
  if (event->direction != GDK_SCROLL_SMOOTH) return false;
  if (event->is_stop) {
    endDrag();
    return true;
  }
  // Vertical scrolling belongs to the column around the carousel.
  if (std::abs(event->delta_x) <= std::abs(event->delta_y)) return false;
  dragBy(-event->delta_x * kCarouselTouchpadPixels);
  // Covers a scroll that ends without a stop event. endDrag does nothing at a whole position, so
  // it may run for both endings.
  touchpadSettle_ = core::clock().schedule(kCarouselTouchpadSettle, [this] { endDrag(); });
  return true;
}

// A positive dx moves towards earlier banners. With a page width of 800, a dx of -200 raises to_
// by 0.25. Autoplay ends for good here, as nothing sets autoplay_ again.
void BotBannerCarousel::dragBy(double dx) {
  if (count() < 2) return;
  stopAutoplay();
  const double pageWidth = std::max(1.0, get_allocated_width() * kBannerViewport);
  if (slide_.running()) {
    // Must come before stop(): position() returns to_ once the slide no longer runs, and the
    // banners would jump to the target.
    to_ = position();
    slide_.stop();
  }
  dragged_ += dx;
  to_ -= dx / pageWidth;
  queue_allocate();
}

// Settles on the nearest whole position: 1.25 goes back to 1, 1.75 on to 2. A running slide
// already heads for one.
void BotBannerCarousel::endDrag() {
  touchpadSettle_.cancel();
  if (count() < 2 || slide_.running()) return;
  const double target = std::round(to_);
  if (target != to_) slideTo(target);
}

void BotBannerCarousel::stopAutoplay() {
  autoplay_ = false;
  advance_.cancel();
}

// Each timer sets the next as its slide starts, so the 3000 ms include the 300 ms of movement.
void BotBannerCarousel::scheduleAdvance() {
  if (!autoplay_ || count() < 2) return;
  advance_ = core::clock().schedule(kBannerInterval, [this] {
    slideTo(std::round(position()) + 1);
    scheduleAdvance();
  });
}

void BotBannerCarousel::slideTo(double target) {
  // Read before to_ changes, since position() depends on it.
  from_ = position();
  to_ = target;
  // Keep the numbers small: the loop makes position n the same as 0.
  const double base = std::floor(std::min(from_, to_) / count()) * count();
  // Both ends move by the same multiple of count(), which keeps the slide's direction and length.
  // With 3 banners, 3 to 4 becomes 0 to 1, while 2 to 3 stays and so runs forward into the first
  // banner.
  from_ -= base;
  to_ -= base;
  slide_.start();
  ticker_.ensure([this] { return slide_.running(); }, [this] { queue_allocate(); });
}

}  // namespace bots
