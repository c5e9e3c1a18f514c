#include "ui/controls/tab_bar.h"

#include <gtkmm/gestureswipe.h>
#include <gtkmm/label.h>

#include <cmath>

#include "ui/common/kit_css.h"

namespace ui {

namespace {

constexpr int kTabBarHeight = 45;
constexpr int kTabWidth = 70;
constexpr double kTabIndicatorThickness = 1.5;
// Slower swipes are drags that did not mean to change the tab.
constexpr double kTabSwipeMinVelocity = 300;

std::string tabBarCss(const AppPalette&) {
  return ".tab-bar { border-bottom: 1px solid @borderLight; }\n"
         "button.tab-bar-tab { background: none; border: none; box-shadow: none;"
         " padding: 0; min-height: 0; border-radius: 0; }\n"
         "button.tab-bar-tab label { font-size: 14px; color: @textHint; }\n"
         "button.tab-bar-tab.selected label { color: @primary; }\n";
}

}  // namespace

// The row of tabs; it draws the indicator under the selected label.
class TabBarView::Bar : public Gtk::Box {
 public:
  explicit Bar(TabBarView& owner) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), owner_(owner) {}

  std::pair<double, double> span() {
    const int index = owner_.selected_;
    if (index < 0 || index >= static_cast<int>(owner_.buttons_.size())) return {0, 0};
    Gtk::Button* button = owner_.buttons_[index];
    Gtk::Widget* label = button->get_child();
    if (!label) return {0, 0};
    int x = 0;
    int y = 0;
    if (!label->translate_coordinates(*this, 0, 0, x, y)) return {0, 0};
    return {static_cast<double>(x), static_cast<double>(label->get_allocated_width())};
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    Gtk::Box::on_draw(cr);
    const auto [x, width] = span();
    if (width <= 0) return false;
    Gtk::Button* button = owner_.buttons_[owner_.selected_];
    auto* label = button->get_child();
    // The selected label's colour, so the two always agree.
    const Gdk::RGBA colour = label->get_style_context()->get_color(label->get_state_flags());
    cr->set_source_rgba(colour.get_red(), colour.get_green(), colour.get_blue(),
                        colour.get_alpha());
    cr->rectangle(x, get_allocated_height() - kTabIndicatorThickness, width,
                  kTabIndicatorThickness);
    cr->fill();
    return false;
  }

 private:
  TabBarView& owner_;
};

TabBarView::TabBarView(std::vector<Tab> tabs, int initialIndex)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), tabs_(std::move(tabs)) {
  ensureKitCss("tab-bar", tabBarCss);
  bar_ = Gtk::make_managed<Bar>(*this);
  bar_->get_style_context()->add_class("tab-bar");
  bar_->set_size_request(-1, kTabBarHeight);
  views_.assign(tabs_.size(), nullptr);
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    auto* button = Gtk::make_managed<Gtk::Button>(tabs_[i].label);
    button->get_style_context()->add_class("tab-bar-tab");
    button->set_relief(Gtk::RELIEF_NONE);
    button->set_size_request(kTabWidth, kTabBarHeight);
    button->set_can_focus(true);
    button->signal_clicked().connect([this, i] { select(static_cast<int>(i)); });
    if (auto* label = dynamic_cast<Gtk::Label*>(button->get_child())) {
      label->set_halign(Gtk::ALIGN_CENTER);
      label->set_valign(Gtk::ALIGN_FILL);
    }
    bar_->pack_start(*button, Gtk::PACK_SHRINK);
    buttons_.push_back(button);
  }
  pack_start(*bar_, Gtk::PACK_SHRINK);

  stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
  stack_.set_hexpand(true);
  stack_.set_vexpand(true);
  pack_start(stack_, Gtk::PACK_EXPAND_WIDGET);
  swipe_ = Gtk::GestureSwipe::create(stack_);
  swipe_->set_touch_only(false);
  swipe_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  swipe_->signal_swipe().connect([this](double vx, double vy) { swiped(vx, vy); });

  const bool inRange = initialIndex >= 0 && initialIndex < static_cast<int>(tabs_.size());
  if (!tabs_.empty()) {
    // The first view shows without sliding in.
    stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
    select(inRange ? initialIndex : 0);
    stack_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
  }
  show_all();
}

TabBarView::~TabBarView() = default;

void TabBarView::select(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == selected_) return;
  if (!views_[index]) {
    Gtk::Widget* view = tabs_[index].build ? tabs_[index].build() : nullptr;
    if (!view) view = Gtk::make_managed<Gtk::Box>();
    views_[index] = view;
    stack_.add(*view, "tab" + std::to_string(index));
    view->show();
  }
  if (selected_ >= 0) buttons_[selected_]->get_style_context()->remove_class("selected");
  selected_ = index;
  buttons_[index]->get_style_context()->add_class("selected");
  stack_.set_visible_child(*views_[index]);
  bar_->queue_draw();
}

void TabBarView::swiped(double velocityX, double velocityY) {
  if (std::abs(velocityX) < kTabSwipeMinVelocity || std::abs(velocityX) < std::abs(velocityY)) {
    return;
  }
  select(selected_ + (velocityX < 0 ? 1 : -1));
}

Gtk::Widget* TabBarView::view(int index) const {
  return index >= 0 && index < static_cast<int>(views_.size()) ? views_[index] : nullptr;
}

std::pair<double, double> TabBarView::indicatorSpan() { return bar_->span(); }

}  // namespace ui
