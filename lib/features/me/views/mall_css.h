// The stylesheet part of the coin mall, the product pages and the coin tasks page.
#pragma once

namespace Gtk {
class Widget;
}

namespace me {

void ensureMallCss();

// The coin picture ("images/dashboard/dashboard_coin.png") at `size`; an empty image when
// the file is missing.
Gtk::Widget* coinIcon(int size);

}  // namespace me
