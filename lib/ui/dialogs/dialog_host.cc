#include "ui/dialogs/dialog_host.h"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "ui/common/draw.h"

namespace ui {

// The overlay that holds a window's content and its dialog layers.
class DialogHost : public Gtk::Overlay {
 public:
  DialogHost() { get_style_context()->add_class("dialog-host"); }
  ~DialogHost() override;

  static DialogHost& forWidget(Gtk::Widget& context);

  void open(const std::shared_ptr<DialogRoute>& route);
  void close(DialogRoute& route);
  const std::vector<std::shared_ptr<DialogRoute>>& routes() const { return routes_; }

 protected:
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  std::vector<std::shared_ptr<DialogRoute>> routes_;
};

// One dialog: the barrier over the whole window with the dialog widget centred on it.
class DialogLayer : public Gtk::EventBox {
 public:
  DialogLayer(std::weak_ptr<DialogRoute> route, ModalOptions options)
      : route_(std::move(route)), options_(options) {
    set_visible_window(true);
    set_app_paintable(true);
    set_can_focus(true);
    set_halign(Gtk::ALIGN_FILL);
    set_valign(Gtk::ALIGN_FILL);
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK | Gdk::SCROLL_MASK);
    get_style_context()->add_class("dialog-layer");
  }

  GtkWidget* previousFocus = nullptr;  // weak: cleared when that widget goes away

  void forgetPreviousFocus() {
    if (previousFocus) {
      g_object_remove_weak_pointer(G_OBJECT(previousFocus),
                                   reinterpret_cast<gpointer*>(&previousFocus));
    }
    previousFocus = nullptr;
  }
  ~DialogLayer() override { forgetPreviousFocus(); }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = natural = 0;
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    minimum = natural = 0;
  }

  void on_size_allocate(Gtk::Allocation& allocation) override {
    Gtk::Widget* child = get_child();
    if (options_.fullWindow) {
      Gtk::EventBox::on_size_allocate(allocation);
      if (!child || !child->get_visible()) return;
      Gtk::Allocation whole(0, 0, allocation.get_width(), allocation.get_height());
      child->size_allocate(whole);
      return;
    }
    // Not the event box's own allocate: it gives the child the whole layer first, and a
    // dialog laid out at the window's width, then at its own, measures all it holds twice.
    set_allocation(allocation);
    if (get_realized()) {
      get_window()->move_resize(allocation.get_x(), allocation.get_y(), allocation.get_width(),
                                allocation.get_height());
    }
    if (!child || !child->get_visible()) return;
    const int availW = std::max(0, allocation.get_width() - 2 * kDialogInsetX);
    const int availH = std::max(0, allocation.get_height() - 2 * kDialogInsetY);
    int minW = 0, natW = 0;
    child->get_preferred_width(minW, natW);
    const int limitW = options_.maxWidth > 0 ? std::min(options_.maxWidth, availW) : availW;
    int w = options_.fillMaxWidth ? limitW : std::min(natW, limitW);
    w = std::max(w, std::min(minW, allocation.get_width()));
    int minH = 0, natH = 0;
    child->get_preferred_height_for_width(w, minH, natH);
    int limitH = options_.maxHeight > 0 ? std::min(options_.maxHeight, availH) : availH;
    if (options_.maxHeightFraction > 0) {
      limitH =
          std::min(limitH, static_cast<int>(allocation.get_height() * options_.maxHeightFraction));
    }
    int h = std::max(std::min(natH, limitH), std::min(minH, allocation.get_height()));
    Gtk::Allocation inner((allocation.get_width() - w) / 2, (allocation.get_height() - h) / 2, w,
                          h);
    child->size_allocate(inner);
  }

  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // A clear barrier (layers whose content paints its own) costs no pass over the window.
    if ((options_.barrierColor >> 24) != 0) {
      cairo_t* c = cr->cobj();
      cairo_save(c);
      // Where the dialog paints an opaque background of its own the barrier would be painted
      // over: a list scrolling in the dialog redraws only there, and painting the barrier
      // over the whole window costs more than the list's rows.
      if (auto hole = opaqueChildArea()) {
        cairo_rectangle(c, 0, 0, get_allocated_width(), get_allocated_height());
        cairo_rectangle(c, hole->get_x(), hole->get_y(), hole->get_width(), hole->get_height());
        cairo_set_fill_rule(c, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(c);
      }
      setSourceArgb(c, options_.barrierColor);
      cairo_paint(c);
      cairo_restore(c);
    }
    return Gtk::EventBox::on_draw(cr);
  }

  // The part of the layer the dialog's own background covers with opaque colour, inside its
  // margin and clear of its border and rounded corners; none when it may show through.
  std::optional<Gdk::Rectangle> opaqueChildArea() {
    Gtk::Widget* child = get_child();
    if (!options_.opaqueBackground || !child || !child->get_visible() ||
        !child->get_child_visible() ||
        child->get_opacity() < 1.0) {
      return std::nullopt;
    }
    GtkStyleContext* style = gtk_widget_get_style_context(child->gobj());
    const GtkStateFlags state = gtk_style_context_get_state(style);
    GdkRGBA* background = nullptr;
    gint radius = 0;
    gdouble cssOpacity = 1.0;
    gtk_style_context_get(style, state, GTK_STYLE_PROPERTY_BACKGROUND_COLOR, &background,
                          GTK_STYLE_PROPERTY_BORDER_RADIUS, &radius, "opacity", &cssOpacity,
                          nullptr);
    const bool opaque = background && background->alpha >= 1.0 && cssOpacity >= 1.0;
    if (background) gdk_rgba_free(background);
    if (!opaque) return std::nullopt;
    GtkBorder margin{}, border{};
    gtk_style_context_get_margin(style, state, &margin);
    gtk_style_context_get_border(style, state, &border);
    const int edge = std::max({radius, static_cast<int>(border.left), static_cast<int>(border.right),
                               static_cast<int>(border.top), static_cast<int>(border.bottom)});
    const Gtk::Allocation a = child->get_allocation();
    const int x = a.get_x() + margin.left + edge;
    const int y = a.get_y() + margin.top + edge;
    const int w = a.get_width() - margin.left - margin.right - 2 * edge;
    const int h = a.get_height() - margin.top - margin.bottom - 2 * edge;
    if (w <= 0 || h <= 0) return std::nullopt;
    return Gdk::Rectangle(x, y, w, h);
  }

  bool on_button_press_event(GdkEventButton* event) override {
    // A press on the dialog's own background.
    if (Gtk::Widget* child = get_child(); child && pressIsOn(*event, *this, *child)) return true;
    if (event->type == GDK_BUTTON_PRESS) {
      if (auto route = route_.lock()) route->dismiss();
    }
    return true;
  }

  bool on_key_press_event(GdkEventKey* event) override {
    if (Gtk::EventBox::on_key_press_event(event)) return true;
    if (event->keyval == GDK_KEY_Escape) {
      if (auto route = route_.lock()) route->dismiss();
      return true;
    }
    return false;
  }

  bool on_scroll_event(GdkEventScroll*) override { return true; }

 private:
  std::weak_ptr<DialogRoute> route_;
  ModalOptions options_;
};

DialogHost::~DialogHost() {
  // The window goes away with its dialogs open: they end with no value. The widgets are
  // being destroyed with the host, so the routes only let go of them.
  auto open = std::move(routes_);
  for (auto& route : open) {
    route->host_ = nullptr;
    route->layer_ = nullptr;
    route->pop();
  }
}

DialogHost& DialogHost::forWidget(Gtk::Widget& context) {
  for (Gtk::Widget* w = &context; w; w = w->get_parent()) {
    if (auto* host = dynamic_cast<DialogHost*>(w)) return *host;
  }
  auto* window = dynamic_cast<Gtk::Window*>(context.get_toplevel());
  if (!window || !context.get_toplevel()->get_is_toplevel()) {
    throw std::logic_error("a dialog needs a widget inside a window");
  }
  if (auto* existing = dynamic_cast<DialogHost*>(window->get_child())) return *existing;
  auto* host = Gtk::make_managed<DialogHost>();
  Gtk::Widget* focus = window->get_focus();  // lost when its branch leaves the window
  if (Gtk::Widget* content = window->get_child()) {
    content->reference();
    window->remove();
    host->add(*content);
    content->unreference();
  }
  window->add(*host);
  host->show();
  if (focus) focus->grab_focus();
  return *host;
}

void DialogHost::open(const std::shared_ptr<DialogRoute>& route) {
  routes_.push_back(route);
  auto* layer = route->layer_;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window && window->get_focus()) {
    layer->previousFocus = GTK_WIDGET(window->get_focus()->gobj());
    g_object_add_weak_pointer(G_OBJECT(layer->previousFocus),
                              reinterpret_cast<gpointer*>(&layer->previousFocus));
  }
  add_overlay(*layer);
  layer->show_all();
  layer->grab_focus();
}

void DialogHost::close(DialogRoute& route) {
  auto it = std::find_if(routes_.begin(), routes_.end(),
                         [&](const auto& r) { return r.get() == &route; });
  if (it == routes_.end()) return;
  std::shared_ptr<DialogRoute> keep = *it;
  routes_.erase(it);
  DialogLayer* layer = route.layer_;
  if (!layer) return;
  GtkWidget* focusBack = layer->previousFocus;
  layer->forgetPreviousFocus();
  layer->hide();
  if (!routes_.empty()) {
    routes_.back()->layer_->grab_focus();
  } else if (focusBack) {
    gtk_widget_grab_focus(focusBack);
  }
  // Destroyed in a later turn: the close may come from a handler of a widget inside it.
  GtkWidget* raw = GTK_WIDGET(layer->gobj());
  g_object_ref(raw);
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<GtkWidget*>(data);
        if (GtkWidget* parent = gtk_widget_get_parent(w)) {
          gtk_container_remove(GTK_CONTAINER(parent), w);
        }
        return G_SOURCE_REMOVE;
      },
      raw, g_object_unref);
}

bool DialogHost::on_focus(Gtk::DirectionType direction) {
  if (routes_.empty()) return Gtk::Overlay::on_focus(direction);
  return routes_.back()->layer_->child_focus(direction);
}

DialogRoute::~DialogRoute() = default;

void DialogRoute::pop(std::any result) {
  if (!open_) return;
  open_ = false;
  auto self = shared_from_this();  // the host's list may hold the last reference
  if (host_) host_->close(*this);
  layer_ = nullptr;
  host_ = nullptr;
  if (auto onClose = std::move(onClose_)) onClose(std::move(result));
}

void DialogRoute::dismiss() {
  if (options_.barrierDismissible) pop();
}

Gtk::Widget* DialogRoute::layer() const { return layer_; }

Gtk::Widget* DialogRoute::content() const { return layer_ ? layer_->get_child() : nullptr; }

std::shared_ptr<DialogRoute> pushDialog(Gtk::Widget& context, const DialogBuilder& build,
                                        ModalOptions options,
                                        std::function<void(std::any)> onClose) {
  DialogHost& host = DialogHost::forWidget(context);
  std::shared_ptr<DialogRoute> route(new DialogRoute());
  route->options_ = options;
  route->onClose_ = std::move(onClose);
  route->host_ = &host;
  route->open_ = true;
  route->layer_ = Gtk::make_managed<DialogLayer>(route, options);
  if (Gtk::Widget* content = build(*route)) route->layer_->add(*content);
  host.open(route);
  return route;
}

std::function<void()> popWith(DialogRoute& route, std::any result) {
  return [weak = route.weak_from_this(), result = std::move(result)] {
    if (auto r = weak.lock()) r->pop(result);
  };
}

std::vector<std::shared_ptr<DialogRoute>> openDialogs(Gtk::Widget& context) {
  for (Gtk::Widget* w = &context; w; w = w->get_parent()) {
    if (auto* host = dynamic_cast<DialogHost*>(w)) return host->routes();
  }
  if (auto* window = dynamic_cast<Gtk::Window*>(context.get_toplevel())) {
    if (auto* host = dynamic_cast<DialogHost*>(window->get_child())) return host->routes();
  }
  return {};
}

bool pressIsOn(const GdkEventButton& event, Gtk::Widget& owner, const Gtk::Widget& area) {
  double x = event.x;
  double y = event.y;
  GdkWindow* own = owner.get_window()->gobj();
  for (GdkWindow* w = event.window; w && w != own; w = gdk_window_get_parent(w)) {
    gdk_window_coords_to_parent(w, x, y, &x, &y);
  }
  const Gtk::Allocation a = area.get_allocation();
  return x >= a.get_x() && y >= a.get_y() && x < a.get_x() + a.get_width() &&
         y < a.get_y() + a.get_height();
}

}  // namespace ui
