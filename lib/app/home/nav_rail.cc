#include "app/home/nav_rail.h"

#include <cmath>

#include "app/home/placeholders.h"
#include "app/home/rail_icon.h"
#include "app/neighbours/bot_forward.h"
#include "app/neighbours/friend_requests.h"
#include "app/neighbours/teenage_mode.h"
#include "core/state/container.h"
#include "ui/theme/palette.h"
#include "ui/theme/theme_css.h"
#include "ui/theme/theme_mode.h"

namespace app {

namespace {

constexpr int kBadgeLimit = 100;
constexpr int kTileSize = 44;
constexpr int kBadgeInset = 8;
constexpr int kAvatarSize = 40;
constexpr int kRailSpacing = 6;
constexpr int kRailPadding = 14;
constexpr int kDotSize = 10;
constexpr int kDotArea = 20;  // room for the glow
constexpr int kForwardIconSize = 24;
constexpr ui::Argb kBadgeColor = 0xFFE93F33;
constexpr ui::Argb kDotColor = 0xFFF44336;
constexpr const char* kConnected = "已连接";
constexpr const char* kDisconnectedTip = "连接断开";
constexpr const char* kForwardIcon = "images/dashboard/dashboard_forward.png";
constexpr const char* kForwardTip = "机器人消息转发配置";
constexpr const char* kOwnProfileName = "我的资料";

struct EntrySpec {
  SelectTab tab;
  const char* label;
  const char* icon;
  int iconSize;
};

constexpr EntrySpec kEntries[] = {
    {SelectTab::home, "消息", "images/remixIcon/chat-1-line.svg", 26},
    {SelectTab::contact, "通讯录", "images/remixIcon/group-line.svg", 24},
    {SelectTab::alley, "社区", "images/remixIcon/draft-line.svg", 24},
    {SelectTab::bot, "机器人", "images/remixIcon/outlet-line.svg", 24},
    {SelectTab::dashboard, "仪表盘", "images/remixIcon/apps-line.svg", 24},
};

OwnProfileCardFactory& ownCardFactory() {
  static OwnProfileCardFactory factory;
  return factory;
}

void addNavRailCss() {
  ui::addThemeCss("nav-rail", [](const ui::AppPalette&) {
    return ".nav-rail { background-color: @surface; border-right: 1px solid @border; }\n"
           ".nav-entry { background-color: transparent; background-image: none; border: none;"
           " box-shadow: none; border-radius: 10px; padding: 0; outline-color: transparent; }\n"
           ".nav-entry:hover { background-color: @hoverBackground; }\n"
           ".nav-entry.selected, .nav-entry.selected:hover {"
           " background-color: @navItemSelected; }\n"
           ".request-badge { background-color: " +
           ui::cssColor(kBadgeColor) +
           "; color: #FFFFFF; border-radius: 9px; min-width: 18px; min-height: 18px;"
           " padding: 0 4px; font-size: 10px; font-weight: bold; }\n"
           ".nav-forward { background-color: transparent; background-image: none; border: none;"
           " box-shadow: none; padding: 4px; }\n";
  });
}

// The plain avatar shown until the contacts part installs the real card.
class DefaultAvatar : public Gtk::DrawingArea {
 public:
  DefaultAvatar() {
    set_size_request(kAvatarSize, kAvatarSize);
    set_halign(Gtk::ALIGN_CENTER);
    get_accessible()->set_name(kOwnProfileName);
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    const double r = std::min(w, h) / 2;
    const auto& p = ui::palette();
    auto set = [&](ui::Argb c) {
      cr->set_source_rgba(ui::redOf(c), ui::greenOf(c), ui::blueOf(c), ui::alphaOf(c));
    };
    set(p.primarySoft);
    cr->arc(w / 2, h / 2, r, 0, 2 * M_PI);
    cr->fill();
    set(p.primary);
    cr->arc(w / 2, h / 2 - r * 0.22, r * 0.32, 0, 2 * M_PI);  // head
    cr->fill();
    cr->save();
    cr->arc(w / 2, h / 2, r, 0, 2 * M_PI);
    cr->clip();
    cr->arc(w / 2, h / 2 + r * 0.78, r * 0.6, 0, 2 * M_PI);  // shoulders
    cr->fill();
    cr->restore();
    return true;
  }
};

void setSource(const Cairo::RefPtr<Cairo::Context>& cr, ui::Argb c, double alphaScale = 1) {
  cr->set_source_rgba(ui::redOf(c), ui::greenOf(c), ui::blueOf(c), ui::alphaOf(c) * alphaScale);
}

}  // namespace

std::optional<std::string> requestBadgeText(std::int64_t n) {
  if (n < 1) return std::nullopt;
  if (n < kBadgeLimit) return std::to_string(n);
  return std::string("99+");
}

bool connectionDotShown(const std::string& stateText) { return stateText != kConnected; }

void setOwnProfileCardFactory(OwnProfileCardFactory factory) {
  ownCardFactory() = std::move(factory);
}

// One rail entry: a rounded tile with the tinted icon; its label is the tooltip.
class RailEntry : public Gtk::Overlay {
 public:
  explicit RailEntry(const EntrySpec& spec) : spec_(spec) {
    button_.get_style_context()->add_class("nav-entry");
    button_.set_relief(Gtk::RELIEF_NONE);
    button_.set_size_request(kTileSize, kTileSize);
    button_.set_halign(Gtk::ALIGN_CENTER);
    // Room around the tile so the badge sits on its corner rather than over the icon.
    button_.set_margin_start(kBadgeInset);
    button_.set_margin_end(kBadgeInset);
    button_.set_margin_top(kBadgeInset / 2);
    button_.set_tooltip_text(spec.label);
    button_.set_can_focus(false);
    button_.get_accessible()->set_name(spec.label);
    button_.add(image_);
    add(button_);
    badge_.get_style_context()->add_class("request-badge");
    badge_.set_halign(Gtk::ALIGN_END);
    badge_.set_valign(Gtk::ALIGN_START);
    badge_.set_no_show_all();
    add_overlay(badge_);
    set_overlay_pass_through(badge_, true);
    set_halign(Gtk::ALIGN_CENTER);
    button_.show_all();
    // The rail decides whether the entry shows (teenage mode), not a parent's show_all().
    set_no_show_all();
    property_scale_factor().signal_changed().connect([this] { retint(); });
  }

  void setSelected(bool selected) {
    selected_ = selected;
    auto ctx = button_.get_style_context();
    if (selected) {
      ctx->add_class("selected");
    } else {
      ctx->remove_class("selected");
    }
    retint();
  }

  void retint() {
    const auto& p = ui::palette();
    auto icon = tintedIcon(spec_.icon, spec_.iconSize, selected_ ? p.primary : p.mutedForeground,
                           std::max(1, get_scale_factor()));
    if (icon) image_.set(icon);
  }

  void setBadge(const std::optional<std::string>& text) {
    if (text) {
      badge_.set_text(*text);
      badge_.show();
    } else {
      badge_.hide();
    }
  }

  std::optional<std::string> badge() const {
    if (!badge_.get_visible()) return std::nullopt;
    return std::string(badge_.get_text());
  }

  Gtk::Button& button() { return button_; }

 private:
  EntrySpec spec_;
  bool selected_ = false;
  Gtk::Button button_;
  Gtk::Image image_;
  Gtk::Label badge_;
};

NavRail::NavRail(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kRailSpacing), container_(container) {
  addNavRailCss();
  get_style_context()->add_class("nav-rail");
  set_size_request(kNavRailWidth, -1);

  if (ownCardFactory()) {
    ownCard_.reset(ownCardFactory()());
  } else {
    ownCard_ = std::make_unique<DefaultAvatar>();
  }
  ownCard_->set_margin_top(kRailPadding);
  ownCard_->set_margin_bottom(kRailPadding / 2);
  pack_start(*ownCard_, Gtk::PACK_SHRINK);

  for (const auto& spec : kEntries) {
    auto entry = std::make_unique<RailEntry>(spec);
    const SelectTab tab = spec.tab;
    entry->button().signal_clicked().connect([this, tab] { selectHomeTab(container_, tab); });
    pack_start(*entry, Gtk::PACK_SHRINK);
    entries_.emplace(tab, std::move(entry));
  }

  pack_start(gap_, Gtk::PACK_EXPAND_WIDGET);

  dot_.set_size_request(kDotArea, kDotArea);
  dot_.set_halign(Gtk::ALIGN_CENTER);
  dot_.set_tooltip_text(kDisconnectedTip);
  dot_.get_accessible()->set_name(kDisconnectedTip);
  dot_.signal_draw().connect([this](const Cairo::RefPtr<Cairo::Context>& cr) {
    const double cx = dot_.get_allocated_width() / 2.0, cy = dot_.get_allocated_height() / 2.0;
    // A soft glow around the dot, then the dot itself.
    auto glow = Cairo::RadialGradient::create(cx, cy, kDotSize / 2.0, cx, cy, kDotArea / 2.0);
    glow->add_color_stop_rgba(0, ui::redOf(kDotColor), ui::greenOf(kDotColor),
                              ui::blueOf(kDotColor), 0.45);
    glow->add_color_stop_rgba(1, ui::redOf(kDotColor), ui::greenOf(kDotColor),
                              ui::blueOf(kDotColor), 0);
    cr->set_source(glow);
    cr->arc(cx, cy, kDotArea / 2.0, 0, 2 * M_PI);
    cr->fill();
    setSource(cr, kDotColor);
    cr->arc(cx, cy, kDotSize / 2.0, 0, 2 * M_PI);
    cr->fill();
    return true;
  });
  dot_.set_no_show_all();
  pack_start(dot_, Gtk::PACK_SHRINK);

  forward_.get_style_context()->add_class("nav-forward");
  forward_.set_relief(Gtk::RELIEF_NONE);
  forward_.set_halign(Gtk::ALIGN_CENTER);
  forward_.set_tooltip_text(kForwardTip);
  forward_.get_accessible()->set_name(kForwardTip);
  forward_.add(forwardImage_);
  forwardImage_.show();
  forward_.set_margin_bottom(kRailPadding);
  forward_.set_no_show_all();
  forward_.signal_clicked().connect([this] {
    openBotForwardConfigDialog(dynamic_cast<Gtk::Window*>(get_toplevel()), container_);
  });
  pack_start(forward_, Gtk::PACK_SHRINK);

  show_all();
  setConnectionState("");

  auto tab = container_.get(selectTabProvider);
  tabSub_ = tab->listen([this](const SelectTab&) { restyle(); });
  auto count = container_.get(friendRequestCountProvider);
  countSub_ = count->listen([this](const std::int64_t& n) {
    entries_.at(SelectTab::contact)->setBadge(requestBadgeText(n));
  });
  entries_.at(SelectTab::contact)->setBadge(requestBadgeText(count->state()));
  auto teen = container_.get(teenageModeProvider);
  teenSub_ = teen->listen([this](const bool&) { restyle(); });
  auto forward = container_.get(botForwardConfigProvider);
  forwardSub_ =
      forward->listen([this](const BotForwardConfig& c) { forward_.set_visible(c.isForward); });
  forward_.set_visible(forward->get().isForward);
  themeSub_ = ui::onThemeCssRefreshed([this] { restyle(); });
  property_scale_factor().signal_changed().connect([this] { restyle(); });
  restyle();
}

NavRail::~NavRail() = default;

void NavRail::restyle() {
  const SelectTab selected = container_.get(selectTabProvider)->get();
  const bool teen = container_.get(teenageModeProvider)->state();
  for (auto& [tab, entry] : entries_) {
    entry->setSelected(tab == selected);
    entry->set_visible(!(teen && tab == SelectTab::alley));
  }
  auto icon = plainIcon(kForwardIcon, kForwardIconSize, std::max(1, get_scale_factor()));
  if (icon) forwardImage_.set(icon);
  queue_draw();
}

void NavRail::setConnectionState(const std::string& stateText) {
  dot_.set_visible(connectionDotShown(stateText));
}

Gtk::Button* NavRail::entryButton(SelectTab tab) {
  auto it = entries_.find(tab);
  return it == entries_.end() ? nullptr : &it->second->button();
}

bool NavRail::entryShown(SelectTab tab) const {
  auto it = entries_.find(tab);
  return it != entries_.end() && it->second->get_visible();
}

int NavRail::shownEntryCount() const {
  int n = 0;
  for (const auto& [tab, entry] : entries_) n += entry->get_visible() ? 1 : 0;
  return n;
}

std::optional<std::string> NavRail::badgeText() const {
  return entries_.at(SelectTab::contact)->badge();
}

bool NavRail::connectionDotVisible() const { return dot_.get_visible(); }

bool NavRail::forwardButtonVisible() const { return forward_.get_visible(); }

}  // namespace app
