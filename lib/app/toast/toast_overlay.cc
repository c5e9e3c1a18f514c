#include "app/toast/toast_overlay.h"

#include <algorithm>
#include <cmath>

#include "app/toast/toast.h"
#include "ui/theme/theme_css.h"

namespace app {

namespace {

constexpr int kToastSpacing = 8;
constexpr int kNotificationTopMargin = 16;
constexpr int kSpinnerSize = 32;
// How far a swipe-off notification must be dragged sideways or upwards to go.
constexpr double kSwipeDistance = 60;

ToastOverlay* gCurrent = nullptr;

void addToastCss() {
  ui::addThemeCss("toast", [](const ui::AppPalette&) {
    return ".toast { background-color: rgba(0,0,0,0.75); color: #FFFFFF; border-radius: 8px;"
           " padding: 10px 18px; font-size: 14px; }\n"
           ".toast-loading-layer { background-color: rgba(0,0,0,0.08); }\n"
           ".toast-loading { background-color: rgba(0,0,0,0.75); border-radius: 10px;"
           " padding: 18px; color: #FFFFFF; }\n"
           ".toast-notification { background-color: @dialogSurface; border-radius: 10px;"
           " border: 1px solid @dialogBorder; padding: 10px 16px;"
           " box-shadow: 0 4px 12px @dialogShadow; }\n"
           ".toast-dock { background-color: @dialogSurface;"
           " border-bottom: 1px solid @dialogBorder; }\n"
           ".toast-dock-item { padding: 6px 16px; }\n";
  });
}

}  // namespace

ToastOverlay::ToastOverlay()
    : toastColumn_(Gtk::ORIENTATION_VERTICAL, kToastSpacing),
      notificationColumn_(Gtk::ORIENTATION_VERTICAL, kToastSpacing) {
  addToastCss();
  toastColumn_.set_halign(Gtk::ALIGN_CENTER);
  toastColumn_.set_valign(Gtk::ALIGN_CENTER);
  toastColumn_.set_no_show_all();
  add_overlay(toastColumn_);
  set_overlay_pass_through(toastColumn_, true);

  notificationColumn_.set_halign(Gtk::ALIGN_CENTER);
  notificationColumn_.set_valign(Gtk::ALIGN_START);
  notificationColumn_.set_margin_top(kNotificationTopMargin);
  notificationColumn_.set_no_show_all();
  add_overlay(notificationColumn_);

  // The docked strip spans the top; on_size_allocate lays the content out below it.
  dockColumn_.set_orientation(Gtk::ORIENTATION_VERTICAL);
  dockColumn_.get_style_context()->add_class("toast-dock");
  dockColumn_.set_halign(Gtk::ALIGN_FILL);
  dockColumn_.set_valign(Gtk::ALIGN_START);
  dockColumn_.set_no_show_all();
  add_overlay(dockColumn_);

  // The loading layer covers the window so that nothing is clicked while it is shown.
  loadingLayer_.get_style_context()->add_class("toast-loading-layer");
  loadingBox_.get_style_context()->add_class("toast-loading");
  loadingBox_.set_halign(Gtk::ALIGN_CENTER);
  loadingBox_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.set_size_request(kSpinnerSize, kSpinnerSize);
  loadingBox_.add(spinner_);
  loadingLayer_.add(loadingBox_);
  loadingLayer_.show_all();
  loadingLayer_.set_no_show_all();
  loadingLayer_.hide();
  add_overlay(loadingLayer_);
  gCurrent = this;
}

ToastOverlay::~ToastOverlay() {
  if (gCurrent == this) gCurrent = nullptr;
}

ToastOverlay* ToastOverlay::current() { return gCurrent; }

void ToastOverlay::showToast(const std::string& text, std::chrono::milliseconds duration) {
  auto label = std::make_unique<Gtk::Label>(text);
  label->get_style_context()->add_class("toast");
  label->set_line_wrap(true);
  label->show();
  toastColumn_.pack_start(*label, Gtk::PACK_SHRINK);
  toastColumn_.show();
  Gtk::Label* raw = label.get();
  Toast toast{std::move(label),
              core::clock().schedule(duration, [this, raw] { removeToast(raw); })};
  toasts_.push_back(std::move(toast));
}

void ToastOverlay::removeToast(Gtk::Label* label) {
  auto it = std::find_if(toasts_.begin(), toasts_.end(),
                         [label](const Toast& t) { return t.label.get() == label; });
  if (it == toasts_.end()) return;
  toastColumn_.remove(*it->label);
  toasts_.erase(it);  // also cancels the timer, which may be the one running now
  if (toasts_.empty()) toastColumn_.hide();
}

void ToastOverlay::showLoading() {
  loadingLayer_.show();
  spinner_.start();
}

void ToastOverlay::closeLoading() {
  spinner_.stop();
  loadingLayer_.hide();
}

Gtk::Box& ToastOverlay::addNotification(const std::string& key, Gtk::Box& column,
                                        Gtk::Widget* content) {
  removeNotification(key);
  auto frame = std::make_unique<Gtk::Box>();
  frame->add(*content);
  frame->show_all();
  column.pack_start(*frame, Gtk::PACK_SHRINK);
  column.show();
  Gtk::Box& shown = *frame;
  notifications_[key] = Notification{std::move(frame), &column, {}};
  return shown;
}

void ToastOverlay::showNotification(const std::string& key, Gtk::Widget* content,
                                    std::chrono::milliseconds duration) {
  Gtk::Box& frame = addNotification(key, notificationColumn_, content);
  frame.get_style_context()->add_class("toast-notification");
  if (duration.count() > 0) {
    notifications_[key].timer =
        core::clock().schedule(duration, [this, key] { removeNotification(key); });
  }
}

void ToastOverlay::showNotification(const std::string& key, Gtk::Widget* content,
                                    const NotificationOptions& options) {
  removeNotification(key);
  auto frame = std::make_unique<Gtk::Box>();
  frame->get_style_context()->add_class("toast-notification");
  frame->add(*content);
  frame->show_all();
  auto revealer = std::make_unique<Gtk::Revealer>();
  revealer->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
  revealer->set_transition_duration(static_cast<guint>(options.animation.count()));
  revealer->add(*frame);
  revealer->set_reveal_child(false);
  revealer->show();
  notificationColumn_.pack_start(*revealer, Gtk::PACK_SHRINK);
  notificationColumn_.show();
  revealer->set_reveal_child(true);
  Notification entry{std::move(frame), &notificationColumn_, {}, options.onClose,
                     std::move(revealer), {}};
  if (options.swipeOff) {
    entry.drag = Gtk::GestureDrag::create(*entry.frame);
    entry.drag->signal_drag_end().connect([this, key](double dx, double dy) {
      dragNotification(key, dx, dy);
    });
  }
  notifications_[key] = std::move(entry);
  if (options.duration.count() > 0) {
    notifications_[key].timer =
        core::clock().schedule(options.duration, [this, key] { removeNotification(key); });
  }
}

void ToastOverlay::dragNotification(const std::string& key, double dx, double dy) {
  if (std::abs(dx) >= kSwipeDistance || dy <= -kSwipeDistance) removeNotification(key);
}

void ToastOverlay::showDockedNotification(const std::string& key, Gtk::Widget* content) {
  Gtk::Box& frame = addNotification(key, dockColumn_, content);
  frame.get_style_context()->add_class("toast-dock-item");
  frame.set_halign(Gtk::ALIGN_CENTER);
  queue_resize();
}

void ToastOverlay::removeNotification(const std::string& key) {
  auto it = notifications_.find(key);
  if (it == notifications_.end()) return;
  Gtk::Box* column = it->second.column;
  if (auto& revealer = it->second.revealer) {
    column->remove(*revealer);
  } else {
    column->remove(*it->second.frame);
  }
  std::function<void()> onClose = std::move(it->second.onClose);
  // The content's own button or drag may be what removes it: its widgets go in a later
  // loop turn, not under the handler that runs now.
  auto gone = std::make_shared<Notification>(std::move(it->second));
  gone->timer.cancel();
  Glib::signal_idle().connect_once([gone] {});
  notifications_.erase(it);
  if (column->get_children().empty()) column->hide();
  if (column == &dockColumn_) queue_resize();
  if (onClose) onClose();
}

int ToastOverlay::dockHeight() const {
  if (!dockColumn_.get_visible()) return 0;
  int minimum = 0, natural = 0;
  dockColumn_.get_preferred_height_for_width(std::max(1, get_allocated_width()), minimum, natural);
  return natural;
}

void ToastOverlay::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Overlay::on_size_allocate(allocation);
  const int dock = dockHeight();
  Gtk::Widget* content = get_child();
  if (dock <= 0 || !content || !content->get_visible()) return;
  // The content goes below the strip (never shorter than it asks to be).
  int minimum = 0, natural = 0;
  content->get_preferred_height_for_width(allocation.get_width(), minimum, natural);
  Gtk::Allocation below = allocation;
  below.set_y(allocation.get_y() + dock);
  below.set_height(std::max(minimum, allocation.get_height() - dock));
  content->size_allocate(below);
}

void ToastOverlay::closeAll() {
  while (!toasts_.empty()) removeToast(toasts_.front().label.get());
  while (!notifications_.empty()) removeNotification(notifications_.begin()->first);
  closeLoading();
}

std::vector<std::string> ToastOverlay::toastTexts() const {
  std::vector<std::string> out;
  for (const auto& t : toasts_) out.push_back(t.label->get_text());
  return out;
}

bool ToastOverlay::loadingShown() const { return loadingLayer_.get_visible(); }

bool ToastOverlay::hasNotification(const std::string& key) const {
  return notifications_.count(key) > 0;
}

// The free functions of toast.h.

void showToast(const std::string& text, std::chrono::milliseconds duration) {
  if (auto* o = ToastOverlay::current()) o->showToast(text, duration);
}

void showLoading() {
  if (auto* o = ToastOverlay::current()) o->showLoading();
}

void closeLoading() {
  if (auto* o = ToastOverlay::current()) o->closeLoading();
}

void showNotification(const std::string& key, GtkWidget* content,
                      std::chrono::milliseconds duration) {
  auto* o = ToastOverlay::current();
  if (!o || !content) return;
  o->showNotification(key, Glib::wrap(content), duration);
}

void showNotification(const std::string& key, GtkWidget* content,
                      const NotificationOptions& options) {
  auto* o = ToastOverlay::current();
  if (!o || !content) return;
  o->showNotification(key, Glib::wrap(content), options);
}

void showDockedNotification(const std::string& key, GtkWidget* content) {
  auto* o = ToastOverlay::current();
  if (!o || !content) return;
  o->showDockedNotification(key, Glib::wrap(content));
}

void removeNotification(const std::string& key) {
  if (auto* o = ToastOverlay::current()) o->removeNotification(key);
}

void closeAllToasts() {
  if (auto* o = ToastOverlay::current()) o->closeAll();
}

}  // namespace app
