// A card floating at the pointer: a transparent layer over the whole window catches every
// press and closes the card on a press outside it (Escape too); the card's top stands at the
// pointer, its left edge there or, opening leftwards, its right edge; it scrolls when it does
// not fit below. The sender card and the user's own card use it. Main loop only.
//
//   auto route = chat::showPointerCardLayer(widget, event->x_root, event->y_root,
//       /*openLeft=*/true, 320, [](std::function<void()> close) { return card; });
#pragma once

#include <functional>
#include <memory>

namespace Gtk {
class Widget;
}

namespace ui {
class DialogRoute;
}

namespace chat {

// Space kept between the card and the window's bottom edge.
inline constexpr int kPointerCardBottomInset = 8;

struct PointerCardOrigin {
  int x = 0;
  int y = 0;
};
// The card's top-left in the layer, for the pointer at (x, y) of the layer: kept inside the
// layer's width where it can be.
PointerCardOrigin pointerCardOrigin(int x, int y, bool openLeft, int cardWidth, int layerWidth);

using PointerCardBuilder = std::function<Gtk::Widget*(std::function<void()> close)>;

// Shows the card `build` makes (a managed widget; `close` removes the layer) with the
// pointer at root-window coordinates (rootX, rootY); null when `context` is in no window.
std::shared_ptr<ui::DialogRoute> showPointerCardLayer(Gtk::Widget& context, double rootX,
                                                      double rootY, bool openLeft, int cardWidth,
                                                      const PointerCardBuilder& build);

}  // namespace chat
