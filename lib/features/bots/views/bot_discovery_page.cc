/*
 * Builds a fixed two-column frame once, then fills three sections from three list holders. The
 * constructor's follow ties each holder to a show method, which clears its own section and
 * rebuilds it from the list it gets, or leaves it empty on null. The frame has to exist before
 * follow runs, since a list that is already loaded is shown during construction. Cards keep copies
 * of a bot's id rather than references into the lists, and their callbacks open the target through
 * container_.
 */
#include "features/bots/views/bot_discovery_page.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <string>
#include <utility>

#include "core/state/container.h"
#include "features/bots/bot_discovery_api.h"
#include "features/bots/bot_record.h"
#include "features/bots/views/bot_discovery_carousel.h"
#include "features/bots/views/bot_discovery_parts.h"
#include "ui/common/discard.h"
#include "ui/common/tap_area.h"
#include "ui/theme/theme_css.h"

namespace bots {

namespace {

constexpr int kDiscoveryColumnGap = 20;
constexpr int kDiscoveryLeftShare = 2;  // the left column is twice as wide as the right
constexpr int kDiscoveryRightShare = 1;
constexpr int kDiscoveryNewBotAvatar = 80;
constexpr int kDiscoveryRecommendedAvatar = 60;
constexpr int kDiscoveryRecommendedGap = 10;
constexpr int kDiscoveryPageMargin = 20;

// Also styles the banners, whose class names are set in bot_discovery_carousel.cc, so a class
// renamed there must be renamed here too. Colours written with @ are looked up by name, which is
// why the palette argument is not used.
void addDiscoveryCss() {
  ui::addThemeCss("bot-discovery", [](const ui::AppPalette&) {
    std::string css;
    css += ".bot-discovery { background-color: @background; }\n";
    // The shade is darkest at the left, where the banner texts start, so the white text stands out
    // from a bright image.
    css += ".bot-banner-shade { border-radius: 8px; background-image: linear-gradient(to right,"
           " rgba(0,0,0,0.55), rgba(0,0,0,0)); }\n";
    css += ".bot-banner-title { font-size: 18pt; font-weight: 600; color: white; }\n";
    css += ".bot-banner-intro { font-size: 14pt; color: rgba(255,255,255,0.9); }\n";
    css += ".bot-banner-more { font-size: 12pt; color: white; padding: 2px 8px;"
           " border-radius: 3px; background-color: rgba(128,128,128,0.5); }\n";
    css += ".bot-new-card { border-radius: 8px; background-color: @surface; }\n";
    css += ".bot-new-card:hover { background-color: @itemHover; }\n";
    // Only the upper corners are rounded, to match the card's own; the lower edge meets the name
    // row.
    css += ".bot-new-tint { border-radius: 8px 8px 0 0; background-color: @cardTint; }\n";
    css += ".bot-card-name { font-size: 12pt; color: @textPrimary; }\n";
    css += ".bot-card-count { font-size: 12pt; color: @textSecondary; }\n";
    css += ".bot-card-count-icon { color: @textSecondary; }\n";
    css += ".bot-recommend-heading { font-size: 16pt; color: @textHeading; }\n";
    css += ".bot-recommend-card { border-radius: 4px; background-color: @surface;"
           " padding: 10px; }\n";
    css += "button.bot-detail-link { border: none; box-shadow: none; background: none;"
           " padding: 2px 6px; }\n";
    css += "button.bot-detail-link label { font-size: 12pt; color: @primary; }\n";
    return css;
  });
}

// The square tinted area at the top of a new bot's card: as high as it is wide.
class BotSquareTint : public Gtk::Box {
 public:
  BotSquareTint() : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
    get_style_context()->add_class("bot-new-tint");
  }

 protected:
  // GTK has to settle the width first and then ask for a height to match it.
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum,
                                            int& natural) const override {
    int childMinimum = 0, childNatural = 0;
    Gtk::Box::get_preferred_height_for_width_vfunc(width, childMinimum, childNatural);
    // Minimum and natural are equal, so the area asks for exactly the square: a width of 150 gives
    // 150. A child that needs more wins: a width of 60 with a child of 80 gives 80.
    minimum = natural = std::max(width, childMinimum);
  }
};

Gtk::Widget* headcountRow(const nlohmann::json& bot) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("system-users-symbolic", Gtk::ICON_SIZE_MENU);
  // A pixel size overrides the menu icon size given above.
  icon->set_pixel_size(14);
  icon->get_style_context()->add_class("bot-card-count-icon");
  row->pack_start(*icon, Gtk::PACK_SHRINK);
  auto* count = Gtk::make_managed<Gtk::Label>(recordText(bot, "headcount"));
  count->get_style_context()->add_class("bot-card-count");
  row->pack_start(*count, Gtk::PACK_SHRINK);
  return row;
}

Gtk::Label* cardName(const nlohmann::json& bot) {
  auto* name = Gtk::make_managed<Gtk::Label>(recordText(bot, "nickname"));
  name->get_style_context()->add_class("bot-card-name");
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  // Together with the ellipsis this keeps a long nickname from widening its card; the label takes
  // the room it is given and cuts the text there.
  name->set_max_width_chars(1);
  name->set_xalign(0);
  return name;
}

}  // namespace

BotDiscoveryPage::BotDiscoveryPage(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), container_(container) {
  addDiscoveryCss();
  get_style_context()->add_class("bot-discovery");
  auto* columns = Gtk::make_managed<Gtk::Grid>();
  // Three equal columns. On a page 980 wide the margins leave 940 and the two gaps 900, so each
  // column gets 300: the left side spans two and the gap between them, 620, and the right side
  // gets 300.
  columns->set_column_homogeneous(true);
  columns->set_column_spacing(kDiscoveryColumnGap);
  columns->set_margin_start(kDiscoveryPageMargin);
  columns->set_margin_end(kDiscoveryPageMargin);
  columns->set_margin_top(kDiscoveryPageMargin);
  columns->set_hexpand(true);
  columns->set_vexpand(true);
  pack_start(*columns, Gtk::PACK_EXPAND_WIDGET);

  auto* left = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Without sideways scrolling the column's minimum width becomes the page's, so wide contents
  // would push the page wider. The carousel and the card names ask for hardly any width.
  left->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  left->set_hexpand(true);
  left->set_vexpand(true);
  auto* leftColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  bannerSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  gridSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  gridSlot_->set_margin_top(kDiscoveryPageMargin);
  gridSlot_->set_margin_bottom(kDiscoveryPageMargin);
  leftColumn->pack_start(*bannerSlot_, Gtk::PACK_SHRINK);
  leftColumn->pack_start(*gridSlot_, Gtk::PACK_SHRINK);
  left->add(*leftColumn);
  columns->attach(*left, 0, 0, kDiscoveryLeftShare, 1);

  auto* right = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kDiscoveryRecommendedGap);
  auto* heading = Gtk::make_managed<Gtk::Label>("推荐机器人");
  heading->get_style_context()->add_class("bot-recommend-heading");
  heading->set_xalign(0);
  // Packed outside the scroller, so the heading stays in view while the list moves.
  right->pack_start(*heading, Gtk::PACK_SHRINK);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  recommendedList_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kDiscoveryRecommendedGap);
  recommendedList_->set_margin_bottom(kDiscoveryPageMargin);
  scroller->add(*recommendedList_);
  right->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);
  columns->attach(*right, kDiscoveryLeftShare, 0, kDiscoveryRightShare, 1);
  show_all();

  // The listener is added before future() is called and the state is read, so a change in between
  // is not missed. A list that arrives both ways does no harm, because each show method clears its
  // section first.
  auto follow = [this](const core::Provider<BotListHolder>& provider,
                       void (BotDiscoveryPage::*show)(const nlohmann::json*)) {
    auto holder = container_.get(provider);
    // The pointer leads into the holder's value and is meant for this call only, so the show
    // methods copy what they keep. A phase other than value gives null and empties the section, so
    // old cards do not stay beside a state they no longer match.
    subscriptions_.push_back(holder->listen([this, show](const core::AsyncValue<nlohmann::json>& v) {
      (this->*show)(v.phase == core::AsyncPhase::value && v.value ? &*v.value : nullptr);
    }));
    // Not awaited here: the result comes back through the listener.
    holder->future().detach();
    // A list another view already loaded shows at once.
    const auto& now = holder->state();
    if (now.phase == core::AsyncPhase::value && now.value) (this->*show)(&*now.value);
  };
  follow(botBannersProvider, &BotDiscoveryPage::showBanners);
  follow(newBotsProvider, &BotDiscoveryPage::showNewBots);
  follow(recommendedBotsProvider, &BotDiscoveryPage::showRecommended);
}

// Ends the listeners while the sections they fill still exist, since their callbacks hold a bare
// this.
BotDiscoveryPage::~BotDiscoveryPage() { subscriptions_.clear(); }

void BotDiscoveryPage::showBanners(const nlohmann::json* banners) {
  ui::discardChildren(*bannerSlot_);
  carousel_ = nullptr;
  // An empty list makes no carousel, which would still take up its fixed height of 200.
  if (!banners || banners->empty()) return;
  std::vector<nlohmann::json> entries(banners->begin(), banners->end());
  carousel_ = Gtk::make_managed<BotBannerCarousel>(std::move(entries), [this](const nlohmann::json& banner) {
    openBannerTarget(container_, banner);
  });
  bannerSlot_->pack_start(*carousel_, Gtk::PACK_SHRINK);
  // The carousel's constructor has already shown its pages, so showing the widget itself is
  // enough.
  carousel_->show();
}

// Counts down column 0 to the first free cell. showNewBots fills rows from the left, so each row
// has a bot in that column: 6 bots give 2 rows, an empty grid 0.
int BotDiscoveryPage::newBotRows() const {
  if (!grid_) return 0;
  int rows = 0;
  while (grid_->get_child_at(0, rows)) ++rows;
  return rows;
}

// All that describes the old grid is reset before the null check, so the accessors agree with the
// emptied section. An empty list, unlike null, still makes a grid, one without cells.
void BotDiscoveryPage::showNewBots(const nlohmann::json* bots) {
  ui::discardChildren(*gridSlot_);
  grid_ = nullptr;
  newBotCards_.clear();
  emptyCells_ = 0;
  if (!bots) return;
  grid_ = Gtk::make_managed<Gtk::Grid>();
  grid_->set_column_homogeneous(true);
  grid_->set_column_spacing(kNewBotGap);
  grid_->set_row_spacing(kNewBotGap);
  int index = 0;
  for (const nlohmann::json& bot : *bots) {
    Gtk::Widget* card = newBotCard(bot);
    newBotCards_.push_back(card);
    // Cells are counted row by row from 0: index 5 lands in column 1 of row 1.
    grid_->attach(*card, index % kNewBotColumns, index / kNewBotColumns);
    ++index;
  }
  // The last row keeps its four columns: empty cells after the last bot.
  while (index % kNewBotColumns != 0) {
    // With 6 bots two cells are added, with 8 none. Without them a list of two bots would make a
    // grid of only two columns, each twice as wide as usual or more.
    auto* empty = Gtk::make_managed<Gtk::Box>();
    empty->set_hexpand(true);
    grid_->attach(*empty, index % kNewBotColumns, index / kNewBotColumns);
    ++emptyCells_;
    ++index;
  }
  gridSlot_->pack_start(*grid_, Gtk::PACK_SHRINK);
  grid_->show_all();
}

Gtk::Widget* BotDiscoveryPage::newBotCard(const nlohmann::json& bot) {
  // Copied into the callback, because the record belongs to the list and may be gone by the time
  // of the tap.
  const std::string botId = recordText(bot, "chatId");
  auto* card = Gtk::make_managed<ui::TapArea>(
      [this, botId] { openBotDetail(container_, botId); }, recordText(bot, "nickname"));
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  body->get_style_context()->add_class("bot-new-card");
  auto* tint = Gtk::make_managed<BotSquareTint>();
  Gtk::Widget* avatar = roundedBotImage(recordText(bot, "avatarUrl"), kDiscoveryNewBotAvatar);
  avatar->set_halign(Gtk::ALIGN_CENTER);
  avatar->set_valign(Gtk::ALIGN_CENTER);
  // Expanding gives the avatar the whole square, in which its alignment then centres it both ways.
  tint->pack_start(*avatar, Gtk::PACK_EXPAND_WIDGET);
  body->pack_start(*tint, Gtk::PACK_SHRINK);
  Gtk::Label* name = cardName(bot);
  name->set_margin_start(8);
  name->set_margin_end(8);
  body->pack_start(*name, Gtk::PACK_SHRINK);
  Gtk::Widget* count = headcountRow(bot);
  count->set_margin_start(8);
  count->set_margin_bottom(8);
  body->pack_start(*count, Gtk::PACK_SHRINK);
  card->add(*body);
  card->set_hexpand(true);
  return card;
}

// recommendedList_ belongs to the frame and stays; only its cards are replaced, and null leaves
// the heading over an empty list.
void BotDiscoveryPage::showRecommended(const nlohmann::json* bots) {
  ui::discardChildren(*recommendedList_);
  recommendedCards_.clear();
  if (!bots) return;
  for (const nlohmann::json& bot : *bots) {
    Gtk::Widget* card = recommendedCard(bot);
    recommendedCards_.push_back(card);
    recommendedList_->pack_start(*card, Gtk::PACK_SHRINK);
  }
  recommendedList_->show_all();
}

// The card is a plain box, so only its button opens the detail page, while a new bot's card reacts
// as a whole.
Gtk::Widget* BotDiscoveryPage::recommendedCard(const nlohmann::json& bot) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kDiscoveryRecommendedGap);
  card->get_style_context()->add_class("bot-recommend-card");
  card->pack_start(*roundedBotImage(recordText(bot, "avatarUrl"), kDiscoveryRecommendedAvatar),
                   Gtk::PACK_SHRINK);
  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  text->set_valign(Gtk::ALIGN_CENTER);
  text->pack_start(*cardName(bot), Gtk::PACK_SHRINK);
  text->pack_start(*headcountRow(bot), Gtk::PACK_SHRINK);
  // The text takes the room left between avatar and button, which gives the name more than the one
  // character it asks for.
  card->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);
  auto* detail = Gtk::make_managed<Gtk::Button>("详情");
  detail->get_style_context()->add_class("bot-detail-link");
  detail->set_valign(Gtk::ALIGN_CENTER);
  const std::string botId = recordText(bot, "chatId");
  detail->signal_clicked().connect([this, botId] { openBotDetail(container_, botId); });
  card->pack_end(*detail, Gtk::PACK_SHRINK);
  return card;
}

}  // namespace bots
