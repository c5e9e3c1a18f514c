/*
 * Places a card at the pointer inside a dialog that fills the window. showPointerCardLayer nests
 * the caller's card in an event box, a scroller and a fixed container, first put at 0, 0. The real
 * place is set when the fixed is allocated: its handler turns root coordinates into the layer's,
 * asks pointerCardOrigin for the corner and fits the scroller to the room below. That handler runs
 * on each allocation, so it has to leave alone what is already right.
 */
#include "features/chat/views/pointer_card_layer.h"

#include <gtkmm/eventbox.h>
#include <gtkmm/fixed.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>

#include "ui/dialogs/dialog_host.h"

namespace chat {

namespace {

// Nearly clear: the layer only has to take the presses.
constexpr ui::Argb kPointerLayerColor = 0x00000000;
// Room around the card for its shadow.
constexpr int kPointerCardShadow = 10;

}  // namespace

// For a card of 320 in a layer of 1000, x = 900 opening rightwards is pulled back to 680, and x =
// 200 opening leftwards gives -120, then 0. The limit at 0 comes last, so a card wider than the
// layer keeps its left edge visible. The height is not limited here; the scroller handles that.
PointerCardOrigin pointerCardOrigin(int x, int y, bool openLeft, int cardWidth, int layerWidth) {
  PointerCardOrigin at{openLeft ? x - cardWidth : x, std::max(0, y)};
  if (layerWidth > 0) at.x = std::min(at.x, layerWidth - cardWidth);
  at.x = std::max(0, at.x);
  return at;
}

std::shared_ptr<ui::DialogRoute> showPointerCardLayer(Gtk::Widget& context, double rootX,
                                                      double rootY, bool openLeft, int cardWidth,
                                                      const PointerCardBuilder& build) {
  // get_toplevel returns the topmost widget even when that is no window, hence the cast.
  if (!dynamic_cast<Gtk::Window*>(context.get_toplevel())) return nullptr;
  return ui::pushDialog(
      context,
      [=](ui::DialogRoute& route) {
        // A strong pointer held by the card's own callbacks would keep the route alive; with a
        // weak one, close does nothing once the route is gone.
        auto weak = route.weak_from_this();
        auto close = [weak] {
          if (auto r = weak.lock()) r->pop();
        };
        auto* layer = Gtk::make_managed<Gtk::EventBox>();
        layer->set_visible_window(false);
        auto* fixed = Gtk::make_managed<Gtk::Fixed>();
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
        scroller->set_propagate_natural_height(true);
        scroller->set_propagate_natural_width(true);
        scroller->set_shadow_type(Gtk::SHADOW_NONE);
        scroller->get_style_context()->add_class("pointer-card-scroller");
        auto* cardBox = Gtk::make_managed<Gtk::EventBox>();
        cardBox->set_visible_window(false);
        // This border lies inside the scroller, which would otherwise clip the shadow; the
        // placement below shifts by the same amount.
        cardBox->set_border_width(kPointerCardShadow);
        cardBox->add(*build(close));
        // Presses on the card stay on the card.
        cardBox->signal_button_press_event().connect([](GdkEventButton*) { return true; });
        scroller->add(*cardBox);
        fixed->put(*scroller, 0, 0);
        layer->add(*fixed);
        layer->signal_button_press_event().connect([close](GdkEventButton*) {
          close();
          return true;
        });
        // The pointer is known in root coordinates; the layer's place only once laid out.
        fixed->signal_size_allocate().connect([fixed, scroller, cardBox, rootX, rootY, openLeft,
                                               cardWidth](Gtk::Allocation& alloc) {
          Gtk::Widget* toplevel = fixed->get_toplevel();
          Glib::RefPtr<Gdk::Window> window =
              toplevel ? toplevel->get_window() : Glib::RefPtr<Gdk::Window>();
          if (!window) return;
          int ox = 0, oy = 0, fx = 0, fy = 0;
          window->get_origin(ox, oy);
          fixed->translate_coordinates(*toplevel, 0, 0, fx, fy);
          const PointerCardOrigin at = pointerCardOrigin(
              static_cast<int>(std::lround(rootX)) - ox - fx,
              static_cast<int>(std::lround(rootY)) - oy - fy, openLeft, cardWidth,
              alloc.get_width());
          // With a height of 600 and at.y = 100 the room is 600 - 100 - 8 + 10 = 502: the scroller
          // starts at 90 and ends at 592, 8 above the bottom. It stays at least 1 for a pointer
          // near the bottom edge.
          const int room = std::max(1, alloc.get_height() - at.y - kPointerCardBottomInset +
                                           kPointerCardShadow);
          // The fixed gives the scroller its minimum height: ask for the card's whole height,
          // up to the room below the pointer, or the card is cut to a sliver.
          int minimum = 0, natural = 0;
          cardBox->get_preferred_height_for_width(cardWidth + 2 * kPointerCardShadow, minimum,
                                                  natural);
          const int wanted = std::min(natural, room);
          // GTK rejects a minimum content height above the maximum, so the maximum is raised first
          // when growing and the minimum is set first otherwise. The maximum starts at -1, so the
          // first pass comes here.
          if (wanted > scroller->get_max_content_height()) {
            scroller->set_max_content_height(room);
            scroller->set_min_content_height(wanted);
          } else {
            if (scroller->get_min_content_height() != wanted)
              scroller->set_min_content_height(wanted);
            if (scroller->get_max_content_height() != room) scroller->set_max_content_height(room);
          }
          const int left = at.x - kPointerCardShadow;
          const int top = at.y - kPointerCardShadow;
          const int x = fixed->child_property_x(*scroller).get_value();
          const int y = fixed->child_property_y(*scroller).get_value();
          // Moving a child asks for a new layout, so moving it on each allocation would never
          // settle.
          if (x != left || y != top) fixed->move(*scroller, left, top);
        });
        layer->show_all();
        return layer;
      },
      ui::ModalOptions{.barrierDismissible = true, .barrierColor = kPointerLayerColor,
                       .fullWindow = true});
}

}  // namespace chat
