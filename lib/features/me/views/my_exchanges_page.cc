/*
 * Lists the user's coin exchanges as cards with picture, name, price paid and time. The
 * constructor draws the initial state and then spawns loadCoinOrders, which replaces state_ when a
 * usable answer arrives and calls render again. render rebuilds the whole list from state_ each
 * time, so the widgets hold no data of their own. A failed load leaves what is on screen as it
 * was.
 */
#include "features/me/views/my_exchanges_page.h"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include "app/toast/toast.h"
#include "features/me/api.h"
#include "features/me/coin_texts.h"
#include "features/me/views/coin_css.h"
#include "features/me/views/coin_title_bar.h"
#include "ui/common/clip_frame.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/format/dates.h"
#include "ui/images/cached_image.h"

namespace me {

namespace {

constexpr int kOrderCardHeight = 100;
constexpr int kOrderCardGap = 15;
constexpr int kOrderImageSize = 80;
// Twice the shown size, so the picture keeps its detail on a display with a scale factor of 2.
constexpr int kOrderImageDecode = 160;

// The product's picture in its 80 by 80 square; the square stays empty without one, or
// when the picture fails.
Gtk::Widget* orderImage(const nlohmann::json& order) {
  auto* square = Gtk::make_managed<Gtk::Box>();
  square->get_style_context()->add_class("coin-order-image");
  square->set_size_request(kOrderImageSize, kOrderImageSize);
  const auto images = order.find("productImages");
  const std::optional<std::string> url =
      images != order.end() ? firstProductImage(*images) : std::nullopt;
  // The size request is already set, so a card without a picture keeps its texts aligned with the
  // others.
  if (!url) return square;
  ui::CachedImageOptions options;
  options.url = *url;
  options.width = kOrderImageSize;
  options.height = kOrderImageSize;
  options.fit = ui::BoxFit::fitWidth;
  options.decodeWidth = kOrderImageDecode;
  square->pack_start(*Gtk::make_managed<ui::CachedNetworkImage>(std::move(options)),
                     Gtk::PACK_EXPAND_WIDGET);
  return square;
}

// The order must be a JSON object, because value() throws on other kinds. A missing name, price or
// time leaves its text blank and the card still appears.
Gtk::Widget* orderCard(const nlohmann::json& order) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  card->get_style_context()->add_class("coin-order");
  // The -1 leaves the width to the parent; the height is a minimum.
  card->set_size_request(-1, kOrderCardHeight);
  auto* image = orderImage(order);
  image->set_valign(Gtk::ALIGN_CENTER);
  card->pack_start(*image, Gtk::PACK_SHRINK);

  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* name = Gtk::make_managed<Gtk::Label>(order.value("productName", std::string()));
  name->get_style_context()->add_class("coin-order-name");
  name->set_xalign(0);
  name->set_yalign(0);
  name->set_line_wrap(true);
  name->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // The limit of two lines works only with both wrapping and an ellipsis set. WRAP_WORD_CHAR also
  // breaks inside a word too long for one line.
  name->set_lines(2);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  texts->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);

  auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  const auto price = order.find("price");
  // Without a price the text is just "实付：金币".
  auto* paid = Gtk::make_managed<Gtk::Label>(
      "实付：" + (price != order.end() ? jsonNumberText(*price) : std::string()) + "金币");
  paid->get_style_context()->add_class("coin-order-paid");
  line->pack_start(*paid, Gtk::PACK_SHRINK);
  const auto payTime = order.find("payTime");
  // Only an integer count of seconds is formatted; a time sent as a string gives an empty label.
  auto* when =
      Gtk::make_managed<Gtk::Label>(payTime != order.end() && payTime->is_number_integer()
                                        ? ui::formatTimestampSeconds(payTime->get<std::int64_t>())
                                        : std::string());
  when->get_style_context()->add_class("coin-grey");
  line->pack_end(*when, Gtk::PACK_SHRINK);
  texts->pack_end(*line, Gtk::PACK_SHRINK);
  card->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
  return card;
}

}  // namespace

MyExchangesPage::MyExchangesPage() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) {
  ensureCoinCss();
  set_size_request(kCoinDialogWidth, kCoinDialogHeight);
  auto* clip =
      Gtk::make_managed<ui::ClipFrame>(-1, -1, ui::ClipFrame::Shape::rounded, kCoinDialogRadius);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->get_style_context()->add_class("coin-page");
  column->pack_start(*Gtk::make_managed<CoinTitleBar>("我的兑换"), Gtk::PACK_SHRINK);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  body_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kOrderCardGap);
  body_->get_style_context()->add_class("coin-orders");
  scroller->add(*body_);
  column->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  clip->add(*column);
  pack_start(*clip, Gtk::PACK_EXPAND_WIDGET);
  render();
  show_all();
  tasks_.spawn(loadCoinOrders());
}

MyExchangesPage::~MyExchangesPage() = default;

// A MeRequestError ends it silently, while an answer without orders shows the service's message.
// In both cases state_ and the cards stay untouched.
core::Task<void> MyExchangesPage::loadCoinOrders() {
  std::string body;
  try {
    auto request = getCoinOrders();
    body = co_await std::move(request);
  } catch (const MeRequestError&) {
    // Nothing is shown and nothing changes.
    co_return;
  }
  CoinOrdersAnswer answer = decodeCoinOrders(body);
  if (!answer.orders) {
    app::showToast(answer.msg);
    co_return;
  }
  state_ = std::move(*answer.orders);
  render();
}

void MyExchangesPage::render() {
  // Removing a managed widget only detaches it, so it is deleted as well, or old cards would pile
  // up. get_children returns its own list, which makes removal during the loop possible.
  for (Gtk::Widget* child : body_->get_children()) body_->remove(*child), delete child;
  cards_ = 0;
  // Both pointers, when set, led to children deleted just above, so they are cleared before the
  // new ones are made.
  note_ = nullptr;
  empty_ = nullptr;
  for (const auto& order : state_.orders) {
    body_->pack_start(*orderCard(order), Gtk::PACK_SHRINK);
    ++cards_;
  }
  // The note and the empty text below depend on the total in the answer, not on the number of
  // cards drawn.
  if (showsRecentOrdersNote(state_.total)) {
    auto* note = Gtk::make_managed<Gtk::Label>("显示最近50记录");
    note->get_style_context()->add_class("coin-grey");
    note_ = note;
    body_->pack_start(*note, Gtk::PACK_SHRINK);
  }
  if (state_.total == 0) {
    auto* empty = Gtk::make_managed<Gtk::Label>("暂无兑换记录");
    empty->get_style_context()->add_class("coin-empty");
    // Takes the free height, so the text sits in the middle of the empty page.
    empty->set_vexpand(true);
    empty_ = empty;
    body_->pack_start(*empty, Gtk::PACK_EXPAND_WIDGET);
  }
  // New widgets start hidden, and the constructor's show_all ran before the answer came, so
  // without this the loaded cards would not appear.
  body_->show_all();
}

std::shared_ptr<ui::DialogRoute> showMyExchangesDialog(Gtk::Widget& context) {
  return ui::pushDialog(
      context,
      [](ui::DialogRoute&) -> Gtk::Widget* { return Gtk::make_managed<MyExchangesPage>(); },
      {.barrierDismissible = true, .maxWidth = kCoinDialogWidth, .maxHeight = kCoinDialogHeight});
}

}  // namespace me
