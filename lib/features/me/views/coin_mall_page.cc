/*
 * Shows the coin shop dialog: a header with the balance and two buttons, and under it a grid of
 * recommended products. Two things start when the page is built. CoinUserWatch calls showUser,
 * which keeps the content hidden until there is a user record, and loadRecommendedProducts fetches
 * and decodes the products and gives them to ProductGrid. The grid adds its cards in batches, with
 * either an idle callback or a layout pass as the signal for the next one, so idle_ and
 * awaitingLayout_ must be kept in step.
 */
#include "features/me/views/coin_mall_page.h"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/proto/user.pb.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/me/coin_amount.h"
#include "features/me/coin_mall_api.h"
#include "features/me/views/coin_records_page.h"
#include "features/me/views/coin_title_bar.h"
#include "features/me/views/coin_user_watch.h"
#include "features/me/views/mall_css.h"
#include "features/me/views/my_exchanges_page.h"
#include "features/me/views/product_card.h"
#include "ui/common/clip_frame.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"

namespace me {

namespace {

constexpr int kMallBarHeight = 44;
constexpr int kMallCoinSize = 22;
constexpr int kMallPillWidth = 84;
constexpr int kMallPillHeight = 26;
constexpr int kMallColumns = 3;
constexpr int kMallSpacing = 20;
// Room the vertical scroll bar may take.
constexpr int kMallScrollbarRoom = 12;
// (600 - 12 - 40 - 40) / 3 = 169 after rounding down; three tiles, two gaps, both margins and the
// scroll bar then take 599 of the 600.
constexpr int kMallTileWidth =
    (kCoinDialogWidth - kMallScrollbarRoom - 2 * kMallSpacing - (kMallColumns - 1) * kMallSpacing) /
    kMallColumns;
// Tiles built per loop turn: building, realizing and then measuring a tile takes about a
// millisecond or two, so a batch and its layout stay well inside one frame.
constexpr int kGridBatch = 3;

Gtk::Button* mallPill(const std::string& text) {
  auto* pill = Gtk::make_managed<Gtk::Button>(text);
  pill->get_style_context()->add_class("mall-pill");
  pill->set_size_request(kMallPillWidth, kMallPillHeight);
  pill->set_valign(Gtk::ALIGN_CENTER);
  return pill;
}

}  // namespace

Gtk::Widget* mallSectionTitle(const std::string& title) {
  ensureMallCss();
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->set_halign(Gtk::ALIGN_CENTER);
  for (int i = 0; i < 3; ++i) {
    if (i == 1) {
      auto* label = Gtk::make_managed<Gtk::Label>(title);
      label->get_style_context()->add_class("mall-section-title");
      row->pack_start(*label, Gtk::PACK_SHRINK);
      continue;
    }
    auto* rule = Gtk::make_managed<Gtk::Box>();
    rule->get_style_context()->add_class("mall-section-rule");
    rule->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*rule, Gtk::PACK_SHRINK);
  }
  return row;
}

std::optional<std::vector<CoinProduct>> recommendedProductsOf(const std::string& body) {
  const nlohmann::json answer = core::parseJson(body);
  // The order of the tests matters: on a const JSON value, operator[] needs an object that has the
  // key, and get needs a matching type.
  const bool ok = answer.is_object() && answer.contains("code") &&
                  answer["code"].is_number_integer() && answer["code"].get<std::int64_t>() == 1;
  if (!ok) {
    const bool hasMsg = answer.is_object() && answer.contains("msg") && answer["msg"].is_string();
    app::showToast(hasMsg ? answer["msg"].get<std::string>() : std::string());
    return std::nullopt;
  }
  std::vector<CoinProduct> products;
  const auto data = answer.find("data");
  // A code of 1 without a usable list is an empty result, not a failure: {"code":1} gives an empty
  // vector, while a refused answer gives nullopt.
  if (data == answer.end() || !data->is_object()) return products;
  const auto list = data->find("list");
  if (list == data->end() || !list->is_array()) return products;
  for (const auto& product : *list) {
    // Entries that are not objects are dropped, so there may be fewer products than list entries.
    if (product.is_object()) products.push_back(product);
  }
  return products;
}

core::Task<std::optional<std::vector<CoinProduct>>> fetchRecommendedProducts() {
  std::string body;
  try {
    auto request = getRecommendedProducts();
    body = co_await std::move(request);
  } catch (const std::exception& e) {
    core::appLog(e.what());
    co_return std::nullopt;
  }
  co_return recommendedProductsOf(body);
}

ProductGrid::ProductGrid(core::Container& container, int columns, int spacing, int tileWidth)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      container_(container),
      columns_(columns),
      tileWidth_(tileWidth) {
  grid_ = Gtk::make_managed<Gtk::Grid>();
  grid_->set_row_spacing(spacing);
  grid_->set_column_spacing(spacing);
  grid_->set_halign(Gtk::ALIGN_CENTER);
  pack_start(*grid_, Gtk::PACK_SHRINK);
}

// The idle callback holds a bare this, so it must not outlive the grid.
ProductGrid::~ProductGrid() { idle_.disconnect(); }

void ProductGrid::setProducts(std::vector<CoinProduct> products) {
  // Work still pending for the old list is cancelled first; otherwise its idle turn or layout pass
  // could start a second chain of batches over the new one.
  idle_.disconnect();
  awaitingLayout_ = false;
  for (Gtk::Widget* child : grid_->get_children()) {
    grid_->remove(*child);
    delete child;
  }
  cards_.clear();
  products_ = std::move(products);
  // The first batch is added at once; true means the grid is unmapped and has more to add, so an
  // idle callback carries on.
  if (addBatch()) {
    idle_ = Glib::signal_idle().connect([this] { return addBatch(); });
  }
}

// The number of cards is also the index of the next product. The return value tells the idle
// source whether to call again. With 8 products in 3 columns the batches are 0-2, 3-5 and 6-7, and
// product 7 lands in column 1, row 2. An empty list returns false at once.
bool ProductGrid::addBatch() {
  const int total = static_cast<int>(products_.size());
  const int end = std::min(total, cardCount() + kGridBatch);
  for (int i = cardCount(); i < end; ++i) {
    auto* card = Gtk::make_managed<ProductCard>(container_, products_[i], tileWidth_);
    grid_->attach(*card, i % columns_, i / columns_);
    card->show_all();
    cards_.push_back(card);
  }
  if (cardCount() >= total) return false;
  // On screen, the next batch follows this one's layout (on_size_allocate); hidden, nothing
  // is measured, so the batches just follow one another.
  if (get_mapped()) {
    awaitingLayout_ = true;
    return false;
  }
  return true;
}

void ProductGrid::resumeBatches() {
  if (!awaitingLayout_) return;
  // Cleared before connecting, so further allocations before that turn queue nothing more.
  awaitingLayout_ = false;
  // Not from inside the layout: widgets are added in a turn of their own.
  idle_ = Glib::signal_idle().connect([this] { return addBatch(); });
}

void ProductGrid::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  resumeBatches();
}

// By the time the queued turn runs the grid is normally unmapped, so addBatch then keeps the idle
// source going by itself.
void ProductGrid::on_unmap() {
  // Hidden before its layout: no layout is coming to wait for.
  resumeBatches();
  Gtk::Box::on_unmap();
}

CoinMallPage::CoinMallPage(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container) {
  ensureMallCss();
  set_size_request(kCoinDialogWidth, kCoinDialogHeight);
  auto* clip =
      Gtk::make_managed<ui::ClipFrame>(-1, -1, ui::ClipFrame::Shape::rounded, kCoinDialogRadius);
  content_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  content_->get_style_context()->add_class("mall-page");
  content_->pack_start(*buildHeader(), Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // No horizontal scrolling, so the content's width has to fit the dialog; kMallTileWidth is
  // worked out for that.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* section = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kMallSpacing);
  section->set_border_width(kMallSpacing);
  section->pack_start(*mallSectionTitle("推荐兑换"), Gtk::PACK_SHRINK);
  grid_ = Gtk::make_managed<ProductGrid>(container_, kMallColumns, kMallSpacing, kMallTileWidth);
  section->pack_start(*grid_, Gtk::PACK_SHRINK);
  scroller->add(*section);
  content_->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  clip->add(*content_);
  pack_start(*clip, Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // Nothing shows until the user's record is there; the dialog's show_all must not undo it.
  content_->hide();
  content_->set_no_show_all(true);
  // Comes after the hide and after buildHeader: CoinUserWatch calls showUser from its own
  // constructor, which sets balance_ and may show content_ straight away.
  user_ = std::make_unique<CoinUserWatch>(container_,
                                          [this](const proto::User* user) { showUser(user); });
  tasks_.spawn(loadRecommendedProducts());
}

// Defined here because unique_ptr needs the complete CoinUserWatch, which the header only
// declares.
CoinMallPage::~CoinMallPage() = default;

Gtk::Widget* CoinMallPage::buildHeader() {
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* band = Gtk::make_managed<Gtk::Box>();
  band->get_style_context()->add_class("mall-band");
  auto* title = Gtk::make_managed<Gtk::Label>("金币商城");
  band->set_center_widget(*title);
  header->pack_start(*band, Gtk::PACK_SHRINK);

  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  bar->get_style_context()->add_class("mall-bar");
  bar->set_size_request(-1, kMallBarHeight);
  auto* balance = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  balance->pack_start(*coinIcon(kMallCoinSize), Gtk::PACK_SHRINK);
  balance_ = Gtk::make_managed<Gtk::Label>("0.0");
  balance_->get_style_context()->add_class("mall-balance");
  balance->pack_start(*balance_, Gtk::PACK_SHRINK);
  balanceArea_ = Gtk::make_managed<ui::TapArea>(
      [this] { showCoinRecordsDialog(*this, 0); }, "金币余额");
  balanceArea_->add(*balance);
  balanceArea_->set_valign(Gtk::ALIGN_CENTER);
  bar->pack_start(*balanceArea_, Gtk::PACK_SHRINK);
  exchanges_ = mallPill("我的兑换");
  exchanges_->signal_clicked().connect([this] { showMyExchangesDialog(*this); });
  records_ = mallPill("金币记录");
  records_->signal_clicked().connect([this] { showCoinRecordsDialog(*this, 0); });
  // pack_end fills from the right, so the exchanges button is at the edge and the records button
  // to its left.
  bar->pack_end(*exchanges_, Gtk::PACK_SHRINK);
  bar->pack_end(*records_, Gtk::PACK_SHRINK);
  header->pack_start(*bar, Gtk::PACK_SHRINK);
  return header;
}

// A null user hides the page but leaves the last balance in the label; it is replaced before the
// content is shown again.
void CoinMallPage::showUser(const proto::User* user) {
  if (!user) {
    content_->hide();
    return;
  }
  balance_->set_text(formatCoinAmount(user->goldcoinamount()));
  content_->show();
}

core::Task<void> CoinMallPage::loadRecommendedProducts() {
  auto request = fetchRecommendedProducts();
  std::optional<std::vector<CoinProduct>> products = co_await std::move(request);
  if (!products) co_return;
  products_ = std::move(*products);
  // The grid gets its own copy, and products_ stays filled for products().
  grid_->setProducts(products_);
}

bool CoinMallPage::showsContent() const { return content_->get_visible(); }
std::string CoinMallPage::balanceText() const { return balance_->get_text(); }

// The container is captured and kept by reference, so it has to outlive the dialog.
std::shared_ptr<ui::DialogRoute> showCoinMall(Gtk::Widget& context, core::Container& container) {
  return ui::pushDialog(
      context,
      [&container](ui::DialogRoute&) -> Gtk::Widget* {
        return Gtk::make_managed<CoinMallPage>(container);
      },
      {.barrierDismissible = true, .maxWidth = kCoinDialogWidth, .maxHeight = kCoinDialogHeight});
}

}  // namespace me
