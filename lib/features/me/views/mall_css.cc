/*
 * Supplies the look of the coin mall: one GTK CSS string for the mall, the product detail and the
 * coin tasks, plus a helper that loads the coin picture. The string is built by a function that is
 * handed to the shared kit under the key "me-coin-mall". Theme colours appear as @names, and the
 * reds, greys and yellow of prices and buttons are fixed. State is expressed by an extra class,
 * such as "sold-out" or "done", which the widget code adds to the same button.
 */
#include "features/me/views/mall_css.h"

#include <gdkmm/pixbuf.h>
#include <gtkmm/image.h>

#include <string>

#include "ui/common/kit_css.h"
#include "ui/theme/assets.h"

namespace me {

namespace {

constexpr char kMallCoinAsset[] = "images/dashboard/dashboard_coin.png";

// The palette is not read here, since theme colours are written into the text by name.
std::string mallCss(const ui::AppPalette&) {
  std::string css;
  css += ".mall-page { background-color: @surface; }\n";
  css += ".mall-band { background-color: #FFC75F; padding: 12px 0; }\n";
  css += ".mall-band label { color: #FFFFFF; font-size: 16px; font-weight: 600; }\n";
  css += ".mall-bar { background-color: @surface; padding: 0 16px;"
         " border-bottom: 1px solid @borderLight; }\n";
  css += ".mall-balance { font-size: 18px; font-weight: 500; color: @textPrimary; }\n";
  // Content height 24 plus a 1px border above and below makes 26, and the radius of 13 is half of
  // that, so the ends are full half circles. A change to one number needs the other.
  css +=
      "button.mall-pill { background-image: none; background-color: transparent;"
      " border: 1px solid @border; border-radius: 13px; box-shadow: none; padding: 0;"
      " min-height: 24px; }\n";
  css += "button.mall-pill label { font-size: 12px; color: @textPrimary; }\n";
  css += ".mall-section-title { font-size: 15px; font-weight: 600; color: @textHeading; }\n";
  // The rule is an empty box, so both minimum sizes are needed for its colour to show at all.
  css += ".mall-section-rule { background-color: @border; min-height: 1px; min-width: 40px; }\n";
  // The product tile.
  css += ".mall-card { background-color: @background; border-radius: 6px; }\n";
  css += ".mall-card-image { background-color: @borderLight; }\n";
  css += ".mall-card-text { padding: 8px; }\n";
  css += ".mall-card-name { font-size: 14px; color: @textPrimary; }\n";
  css += ".mall-price { font-size: 18px; color: #DC2626; }\n";
  css += ".mall-price-unit { font-size: 12px; color: #DC2626; }\n";
  css += ".mall-vip-price { font-size: 12px; color: @textSecondary; }\n";
  css += ".mall-sold-out { background-color: rgba(0, 0, 0, 0.26); padding: 2px 8px;"
         " border-bottom-left-radius: 6px; }\n";
  css += ".mall-sold-out label { color: #FFFFFF; font-size: 12px; }\n";
  // The product detail.
  css += ".product-body { padding: 20px; }\n";
  css += ".product-name { font-size: 16px; font-weight: 600; color: @textPrimary; }\n";
  css += ".product-price { font-size: 18px; color: #DC2626; }\n";
  css += ".product-unit { font-size: 12px; color: #DC2626; }\n";
  css += ".product-stock { font-size: 12px; color: @textSecondary; }\n";
  css += ".product-vip-price { font-size: 14px; color: @textPrimary; }\n";
  css +=
      "button.product-join { background-image: none; background-color: transparent;"
      " border: none; box-shadow: none; padding: 0 4px; }\n";
  css += "button.product-join label { font-size: 14px; color: @primary; }\n";
  // With transition set to none, the switch to the grey sold-out colour happens at once instead of
  // fading.
  css +=
      "button.product-exchange { background-image: none; background-color: #EF4444;"
      " border: none; border-radius: 4px; box-shadow: none; transition: none; }\n";
  // Two classes outweigh the single class of the rule above, so the grey wins wherever this line
  // stands. It changes the colour alone; whether the button reacts is up to the widget.
  css += "button.product-exchange.sold-out { background-color: #9CA3AF; }\n";
  css += "button.product-exchange label { color: #FFFFFF; font-size: 15px; }\n";
  css += ".product-heading { font-size: 14px; font-weight: 600; color: @textPrimary; }\n";
  // My coins.
  css += ".coins-body { padding: 15px; }\n";
  css += ".coins-balance-card { background-color: #EF4444; border-radius: 10px;"
         " padding: 16px 20px; }\n";
  // Colours each label inside the card white, which is why the two rules after it set nothing but
  // font size and weight.
  css += ".coins-balance-card label { color: #FFFFFF; }\n";
  css += ".coins-balance-label { font-size: 14px; }\n";
  css += ".coins-balance { font-size: 22px; font-weight: 600; }\n";
  css +=
      "button.coins-pill { background-image: none; background-color: transparent;"
      " border: 1px solid #FFFFFF; border-radius: 13px; box-shadow: none; padding: 0;"
      " min-height: 24px; }\n";
  css += "button.coins-pill label { font-size: 12px; color: #FFFFFF; }\n";
  css += ".coins-task-card { background-color: @background; border-radius: 10px;"
         " padding: 4px 16px; }\n";
  css += ".coins-task-row { padding: 12px 0; }\n";
  css += ".coins-task-title { font-size: 14px; font-weight: bold; color: @textPrimary; }\n";
  css += ".coins-task-subtitle { font-size: 12px; color: @textHint; }\n";
  // rgba(239, 68, 68, 0.1) is #EF4444, the tag's text colour, at a tenth of its strength.
  css += ".coins-task-tag { background-color: rgba(239, 68, 68, 0.1); border-radius: 4px;"
         " padding: 1px 6px; }\n";
  css += ".coins-task-tag label { font-size: 11px; color: #EF4444; }\n";
  // There is no border here, so the height is 24 and half of it is the radius of 12.
  css +=
      "button.coins-task-action { background-image: none; background-color: #EF4444;"
      " border: none; border-radius: 12px; box-shadow: none; padding: 0; min-height: 24px;"
      " transition: none; }\n";
  css += "button.coins-task-action.done { background-color: #9CA3AF; }\n";
  css += "button.coins-task-action label { color: #FFFFFF; font-size: 12px; }\n";
  return css;
}

}  // namespace

void ensureMallCss() { ui::ensureKitCss("me-coin-mall", mallCss); }

// The size is requested before the file is read, so the square is reserved even if loading fails.
// Each call reads and scales the file anew.
Gtk::Widget* coinIcon(int size) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_size_request(size, size);
  try {
    // The last argument keeps the proportions: a picture of 80 by 40 asked for at 20 becomes 20 by
    // 10 inside the 20 by 20 square.
    image->set(Gdk::Pixbuf::create_from_file(ui::assetPath(kMallCoinAsset), size, size, true));
  } catch (const Glib::Error&) {
    // An empty square keeps the layout.
  }
  return image;
}

}  // namespace me
