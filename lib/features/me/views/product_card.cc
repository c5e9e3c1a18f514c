/*
 * Builds one clickable product tile whose size follows entirely from the given width. The
 * constructor does all the work: it derives the height, gives the text rows their fixed share,
 * fills the rest with the picture and installs the tap handler. The tile holds its own product and
 * does not redraw, so a changed product needs a new tile. Both prices are shown whoever the user
 * is.
 */
#include "features/me/views/product_card.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include "features/me/views/mall_css.h"
#include "features/me/views/product_detail_page.h"
#include "ui/avatar/avatar.h"
#include "ui/common/clip_frame.h"
#include "ui/images/cached_image.h"

namespace me {

namespace {

// What the three text rows below the picture take.
constexpr int kCardTextHeight = 86;
constexpr int kCardRadius = 6;
constexpr int kCardBadgeSize = 10;

// The label is managed, so the box it is packed into owns it.
Gtk::Label* cardLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  return label;
}

}  // namespace

// The base class reads the name from `product` before the member initializer moves it away; the
// body must therefore use product_, not the parameter. `container` is kept by reference and has to
// outlive the tile.
ProductCard::ProductCard(core::Container& container, CoinProduct product, int width)
    : ui::TapArea({}, productName(product)), container_(container), product_(std::move(product)) {
  ensureMallCss();
  // The fraction is cut off: a width of 170 gives 257, which leaves 257 - 86 = 171 for the
  // picture. A width of 50 gives 75, less than the text rows need, and the picture height is then
  // held at 1.
  const int height = static_cast<int>(width / kProductTileRatio);
  set_size_request(width, height);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  auto* clip = Gtk::make_managed<ui::ClipFrame>(width, height, ui::ClipFrame::Shape::rounded,
                                                kCardRadius);
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  card->get_style_context()->add_class("mall-card");

  // The picture fills what the text rows leave.
  const int imageHeight = std::max(1, height - kCardTextHeight);
  auto* imageArea = Gtk::make_managed<Gtk::Overlay>();
  auto* imageBack = Gtk::make_managed<Gtk::Box>();
  imageBack->get_style_context()->add_class("mall-card-image");
  imageBack->set_size_request(width, imageHeight);
  imageArea->add(*imageBack);
  const std::vector<std::string> urls = productImageUrls(product_);
  // Just the first picture is used. Without one, the styled background box still keeps the area at
  // its size and image_ stays null.
  if (!urls.empty()) {
    ui::CachedImageOptions options;
    options.url = urls.front();
    options.width = width;
    options.height = imageHeight;
    options.fit = ui::BoxFit::cover;
    // Decodes at twice the shown size: an area of 170 by 171 asks for 340 by 342.
    options.decodeWidth = width * 2;
    options.decodeHeight = imageHeight * 2;
    image_ = Gtk::make_managed<ui::CachedNetworkImage>(std::move(options));
    imageArea->add_overlay(*image_);
  }
  // A negative stock counts as sold out too. The badge is added after the picture, so it lies on
  // top of it.
  if (productStock(product_) <= 0) {
    auto* badge = Gtk::make_managed<Gtk::Box>();
    badge->get_style_context()->add_class("mall-sold-out");
    badge->pack_start(*Gtk::make_managed<Gtk::Label>("无货"), Gtk::PACK_SHRINK);
    badge->set_halign(Gtk::ALIGN_END);
    badge->set_valign(Gtk::ALIGN_START);
    imageArea->add_overlay(*badge);
    soldOut_ = badge;
  }
  card->pack_start(*imageArea, Gtk::PACK_SHRINK);

  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  text->get_style_context()->add_class("mall-card-text");
  auto* name = cardLabel(productName(product_), "mall-card-name");
  // A long name is cut with dots; the one-character natural width stops it from stretching the
  // tile.
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_max_width_chars(1);
  name->set_hexpand(true);
  text->pack_start(*name, Gtk::PACK_SHRINK);

  auto* priceRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  // The second argument is the membership flag: 0 gives the ordinary price here and 1 the member
  // price in the row below.
  auto* price = cardLabel(priceText(applicablePrice(product_, 0)), "mall-price");
  auto* unit = cardLabel("金币", "mall-price-unit");
  price->set_valign(Gtk::ALIGN_BASELINE);
  unit->set_valign(Gtk::ALIGN_BASELINE);
  priceRow->pack_start(*price, Gtk::PACK_SHRINK);
  priceRow->pack_start(*unit, Gtk::PACK_SHRINK);
  text->pack_start(*priceRow, Gtk::PACK_SHRINK);

  auto* vipRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  vipRow->pack_start(*ui::buildVipBadge(true, {}, kCardBadgeSize), Gtk::PACK_SHRINK);
  vipRow->pack_start(*cardLabel(priceText(applicablePrice(product_, 1)), "mall-vip-price"),
                     Gtk::PACK_SHRINK);
  vipRow->pack_start(*cardLabel("金币", "mall-vip-price"), Gtk::PACK_SHRINK);
  text->pack_start(*vipRow, Gtk::PACK_SHRINK);
  card->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  clip->add(*card);
  add(*clip);

  // The product id is read at the time of the tap, and the tile serves as the context widget for
  // the dialog.
  setOnTap([this] { showProductDetail(*this, container_, productId(product_)); });
}

}  // namespace me
