/*
 * Builds a title bar of one label that takes the full width and keeps its text centred, loading
 * the coin styles itself.
 */
#include "features/me/views/coin_title_bar.h"

#include "features/me/views/coin_css.h"

namespace me {

CoinTitleBar::CoinTitleBar(const std::string& title)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), label_(title) {
  ensureCoinCss();
  get_style_context()->add_class("coin-title-bar");
  label_.set_hexpand(true);
  label_.set_halign(Gtk::ALIGN_CENTER);
  pack_start(label_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

}  // namespace me
