/*
 * Shows one product in a dialog and carries out its exchange for coins. Two inputs arrive
 * independently, the product from a request and the user's record from a watch; either one
 * triggers renderOffer, which draws the offer once both are there. An exchange runs from
 * exchangeProduct, which checks stock and balance, through a confirmation to confirmExchange,
 * which sends the order. The ordering_ flag spans that request and blocks a second one. A
 * successful order refreshes the user's record and then closes the dialog.
 */
#include "features/me/views/product_detail_page.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "app/links/link_opener.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/me/coin_mall_api.h"
#include "features/me/user_info.h"
#include "features/me/views/coin_title_bar.h"
#include "features/me/views/coin_user_watch.h"
#include "features/me/views/mall_css.h"
#include "features/me/views/membership_page.h"
#include "ui/avatar/avatar.h"
#include "ui/common/clip_frame.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/dialogs/small_confirm.h"
#include "ui/images/image_carousel.h"
#include "ui/text/markdown_view.h"
#include "ui/theme/palette.h"

namespace me {

namespace {

constexpr int kDetailTopHeight = 200;
constexpr int kDetailPadding = 20;
constexpr int kDetailGap = 20;
// Half of what remains after both paddings and the gap: for a dialog 600 wide, (600 - 40 - 20) / 2
// = 270.
constexpr int kDetailCarouselWidth = (kCoinDialogWidth - 2 * kDetailPadding - kDetailGap) / 2;
constexpr int kExchangeWidth = 106;
constexpr int kExchangeHeight = 34;
constexpr int kDetailBadgeSize = 12;

Gtk::Label* detailLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  return label;
}

// Removing a managed child only detaches it, so it is deleted explicitly. get_children returns a
// separate list, which makes removing inside the loop possible. Callers must reset the pointers
// they keep to widgets inside the box.
void clearBox(Gtk::Box& box) {
  for (Gtk::Widget* child : box.get_children()) {
    box.remove(*child);
    delete child;
  }
}

// Gives an empty string when "msg" is missing or not a string. It also accepts an answer that is
// not an object, since find then returns end().
std::string answerMsg(const nlohmann::json& answer) {
  const auto msg = answer.find("msg");
  return msg != answer.end() && msg->is_string() ? msg->get<std::string>() : std::string();
}

// Accepts only the integer 1 as "code"; the string "1", 1.0 or true count as failure.
bool answerOk(const nlohmann::json& answer) {
  if (!answer.is_object()) return false;
  const auto code = answer.find("code");
  return code != answer.end() && code->is_number_integer() && code->get<std::int64_t>() == 1;
}

}  // namespace

// Builds the empty frame first, so that body_ exists before the watch and the request can lead to
// any drawing. Until the product arrives, the dialog shows just its title bar.
ProductDetailPage::ProductDetailPage(core::Container& container, std::int64_t productId,
                                     std::weak_ptr<ui::DialogRoute> route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      productId_(productId),
      route_(std::move(route)) {
  ensureMallCss();
  set_size_request(kCoinDialogWidth, kCoinDialogHeight);
  auto* clip =
      Gtk::make_managed<ui::ClipFrame>(-1, -1, ui::ClipFrame::Shape::rounded, kCoinDialogRadius);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->get_style_context()->add_class("mall-page");
  column->pack_start(*Gtk::make_managed<CoinTitleBar>("商品详情"), Gtk::PACK_SHRINK);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  body_->get_style_context()->add_class("product-body");
  scroller->add(*body_);
  column->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  clip->add(*column);
  pack_start(*clip, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // The callback may run while offer_, product_ or user_ is still null; renderOffer checks for
  // each of them.
  user_ = std::make_unique<CoinUserWatch>(container_, [this](const proto::User*) {
    renderOffer();
  });
  tasks_.spawn(loadProductDetail());
}

ProductDetailPage::~ProductDetailPage() = default;

// Each failure leaves the page as it is: an exception is logged, a refused answer shows its
// message as a toast, and an accepted answer without a product object ends silently.
core::Task<void> ProductDetailPage::loadProductDetail() {
  std::string body;
  try {
    auto request = getProductDetail(productId_);
    body = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(e.what());
    co_return;
  }
  const nlohmann::json answer = core::parseJson(body);
  if (!answerOk(answer)) {
    app::showToast(answerMsg(answer));
    co_return;
  }
  const auto data = answer.find("data");
  if (data == answer.end() || !data->is_object() || !data->contains("product") ||
      !(*data)["product"].is_object()) {
    co_return;
  }
  // Stored before drawing, because render and renderOffer read the product from the member.
  product_ = (*data)["product"];
  render();
}

// Rebuilds the whole body: carousel and offer side by side on top, the description below. The
// offer is only an empty box here and is filled by renderOffer.
void ProductDetailPage::render() {
  clearBox(*body_);
  // These widgets were deleted along with the body's children, so the pointers must not survive
  // the clearing.
  carousel_ = nullptr;
  offer_ = nullptr;
  if (!product_) return;
  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kDetailGap);
  top->set_size_request(-1, kDetailTopHeight);
  carousel_ = Gtk::make_managed<ui::ImageCarousel>(productImageUrls(*product_),
                                                   kDetailCarouselWidth, kDetailTopHeight);
  top->pack_start(*carousel_, Gtk::PACK_SHRINK);
  offer_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  top->pack_start(*offer_, Gtk::PACK_EXPAND_WIDGET);
  body_->pack_start(*top, Gtk::PACK_SHRINK);

  body_->pack_start(*detailLabel("详细信息", "product-heading"), Gtk::PACK_SHRINK);
  const bool dark = ui::appliedPaletteMode() == ui::ChatThemeMode::dark;
  auto* description = Gtk::make_managed<ui::MarkdownView>(
      productDescription(*product_), dark,
      [](const std::string&, const std::string& href, const std::string&) {
        // A link without a target does nothing.
        if (!href.empty()) app::openLink(href);
      });
  body_->pack_start(*description, Gtk::PACK_SHRINK);
  // The constructor's show_all ran before these widgets existed, so they need their own.
  body_->show_all();
  renderOffer();
}

// Redraws the right-hand column alone, so a change in the user's record leaves the carousel and
// the description untouched. It draws nothing until both the product and the record are there.
void ProductDetailPage::renderOffer() {
  if (!offer_) return;
  clearBox(*offer_);
  // The three pointers refer to widgets just deleted; they stay null if the function returns
  // early.
  exchange_ = nullptr;
  join_ = nullptr;
  price_ = nullptr;
  const proto::User* user = user_ ? user_->user() : nullptr;
  if (!user || !product_) return;
  auto* name = detailLabel(productName(*product_), "product-name");
  name->set_line_wrap(true);
  name->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  name->set_max_width_chars(1);
  offer_->pack_start(*name, Gtk::PACK_SHRINK);

  auto* priceRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
  // The price depends on the user's membership, which is why a new record leads to a redraw.
  price_ = detailLabel(priceText(applicablePrice(*product_, user->isvip())), "product-price");
  auto* unit = detailLabel("金币", "product-unit");
  price_->set_valign(Gtk::ALIGN_BASELINE);
  unit->set_valign(Gtk::ALIGN_BASELINE);
  priceRow->pack_start(*price_, Gtk::PACK_SHRINK);
  priceRow->pack_start(*unit, Gtk::PACK_SHRINK);
  auto* stock =
      detailLabel("库存：" + std::to_string(productStock(*product_)), "product-stock");
  stock->set_valign(Gtk::ALIGN_BASELINE);
  // Packed from the end, so the stock sits at the right edge while price and unit stay on the
  // left.
  priceRow->pack_end(*stock, Gtk::PACK_SHRINK);
  offer_->pack_start(*priceRow, Gtk::PACK_SHRINK);

  // Any value other than 1 counts as no membership here. For a member the row is left out and
  // join_ stays null.
  if (user->isvip() != 1) {
    auto* vipRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    vipRow->pack_start(*ui::buildVipBadge(true, {}, kDetailBadgeSize), Gtk::PACK_SHRINK);
    vipRow->pack_start(*detailLabel(priceText(applicablePrice(*product_, 1)), "product-vip-price"),
                       Gtk::PACK_SHRINK);
    vipRow->pack_start(*detailLabel("金币", "product-vip-price"), Gtk::PACK_SHRINK);
    join_ = Gtk::make_managed<Gtk::Button>("开通会员");
    join_->get_style_context()->add_class("product-join");
    join_->signal_clicked().connect([this] { showMembershipDialog(*this, container_); });
    vipRow->pack_start(*join_, Gtk::PACK_SHRINK);
    offer_->pack_start(*vipRow, Gtk::PACK_SHRINK);
  }

  exchange_ = Gtk::make_managed<Gtk::Button>("立即兑换");
  exchange_->get_style_context()->add_class("product-exchange");
  // This changes only the look. The button still reacts, and exchangeProduct answers the click
  // with the out-of-stock toast.
  if (productStock(*product_) <= 0) exchange_->get_style_context()->add_class("sold-out");
  exchange_->set_size_request(kExchangeWidth, kExchangeHeight);
  exchange_->set_halign(Gtk::ALIGN_START);
  exchange_->set_valign(Gtk::ALIGN_END);
  exchange_->signal_clicked().connect([this] { exchangeProduct(); });
  offer_->pack_end(*exchange_, Gtk::PACK_SHRINK);
  offer_->show_all();
}

// Empty while no offer is drawn.
std::string ProductDetailPage::shownPrice() const {
  return price_ ? std::string(price_->get_text()) : std::string();
}

// Reads the record at the time of the click, so the checks use the current balance and membership.
// It sends nothing itself; without a product or a record, or during a running order, the click has
// no effect.
void ProductDetailPage::exchangeProduct() {
  const proto::User* user = user_ ? user_->user() : nullptr;
  if (!product_ || !user || ordering_) return;
  switch (checkExchange(*product_, user->isvip(), user->goldcoinamount())) {
    case ExchangeCheck::outOfStock:
      app::showToast("暂无库存");
      return;
    case ExchangeCheck::tooFewCoins:
      app::showToast("金币不足");
      return;
    // The user sees nothing in this case; only the log records it.
    case ExchangeCheck::badPrice:
      core::appLog("product " + std::to_string(productId_) + " has no whole-coin price");
      return;
    case ExchangeCheck::confirm:
      break;
  }
  // The callback holds the route weakly, so an open confirmation does not keep this page's route
  // alive.
  std::weak_ptr<ui::DialogRoute> own = route_;
  ui::SimpleConfirmDialog::show(
      *this, "是否兑换" + productName(*product_) + "？",
      [this, own] {
        // The confirmation lies over this page, which is still open when it answers.
        auto route = own.lock();
        if (route && !route->isOpen()) return;
        tasks_.spawn(confirmExchange());
      },
      {}, ui::palette().surface);
}

// Checks everything again, because time has passed since the click: the record may have changed or
// another order may have started. The price is also worked out anew from the current membership,
// and without a valid one no order is sent.
core::Task<void> ProductDetailPage::confirmExchange() {
  const proto::User* user = user_ ? user_->user() : nullptr;
  if (ordering_ || !product_ || !user) co_return;
  const std::optional<std::int64_t> price = orderPrice(*product_, user->isvip());
  if (!price) co_return;
  // Set before the first suspension; otherwise a second confirmation could pass the check above
  // while the request is under way.
  ordering_ = true;
  std::string body;
  try {
    auto request = createCoinOrder(productId_, *price);
    body = co_await std::move(request);
  } catch (const std::exception& e) {
    // A failed request must release the flag as well, or the page would refuse every later
    // attempt.
    ordering_ = false;
    core::appLog(e.what());
    co_return;
  }
  ordering_ = false;
  const nlohmann::json answer = core::parseJson(body);
  // After a refusal the page stays open and the user can try again.
  if (!answerOk(answer)) {
    app::showToast(answerMsg(answer));
    co_return;
  }
  app::showToast("兑换成功");
  // The service keeps the balance: every page showing it follows the new record.
  container_.get(userInfoProvider)->refresh().detach();
  // Closing comes last, after the final use of the page's members. The refresh above is detached
  // rather than spawned in tasks_, so it does not depend on this page staying open.
  if (auto route = route_.lock(); route && route->isOpen()) route->pop();
}

// The container is captured by reference and must outlive the dialog. The page gets its route as a
// weak pointer, so the two do not keep each other alive.
std::shared_ptr<ui::DialogRoute> showProductDetail(Gtk::Widget& context,
                                                   core::Container& container,
                                                   std::int64_t productId) {
  return ui::pushDialog(
      context,
      [&container, productId](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<ProductDetailPage>(container, productId,
                                                    route.weak_from_this());
      },
      {.barrierDismissible = true, .maxWidth = kCoinDialogWidth, .maxHeight = kCoinDialogHeight});
}

}  // namespace me
