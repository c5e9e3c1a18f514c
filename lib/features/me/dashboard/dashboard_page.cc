/*
 * Builds the dashboard's widget tree once, then fills it piece by piece as data comes in. The
 * constructor packs empty containers for the profile, banner and bots; the user watch calls
 * showUser, and two tasks call showMedals and showBots, in whatever order the answers land. Each
 * of these clears its container and makes the children anew, so the raw widget pointers kept
 * beside them hold until the next fill. Asynchronous work that touches the page is bound to it
 * through tasks_ or the alive_ flag, while sign-out, web pages and using a bot run detached and
 * hold no pointer to it.
 */
#include "features/me/dashboard/dashboard_page.h"

#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/window.h>

#include "app/home/home_registry.h"
#include "app/home/rail_icon.h"
#include "app/links/link_opener.h"
#include "core/state/container.h"
#include "features/account/api.h"
#include "features/account/views/avatar_edit_dialog.h"
#include "features/account/views/nickname_edit_dialog.h"
#include "features/account/views/profile_edit_dialog.h"
#include "features/bots/bot_discovery_api.h"
#include "features/me/coin_amount.h"
#include "features/me/user_info.h"
#include "features/me/views/about_dialog.h"
#include "features/me/views/coin_mall_page.h"
#include "features/me/views/coin_records_page.h"
#include "features/me/views/coin_user_watch.h"
#include "features/me/views/membership_page.h"
#include "features/me/views/my_coins_page.h"
#include "ui/avatar/avatar.h"
#include "ui/common/discard.h"
#include "ui/common/tap_area.h"
#include "ui/controls/feature_card.h"
#include "ui/controls/menu_entry.h"
#include "ui/images/image_decode.h"
#include "ui/images/image_paint.h"
#include "ui/theme/assets.h"
#include "ui/theme/theme_css.h"

namespace me {

namespace {

// The width the cards leave over is split in two, which centres them in the side column. buildSide
// uses the same inset above and below.
constexpr int kSideInset = (kDashboardSideWidth - kDashboardSideCardWidth) / 2;
constexpr int kColumnSpacing = 12;
constexpr int kMainInset = 16;
constexpr int kCardGap = 15;
constexpr int kAvatarSize = 64;
constexpr int kCoinIconSize = 14;
constexpr int kEntryIconSize = 16;
constexpr int kSignOutWidth = 184;
constexpr int kSignOutHeight = 36;
constexpr int kBadgeSize = 12;
constexpr int kMedalGap = 6;
constexpr int kBannerPictureWidth = 260;
constexpr int kBannerPictureHeight = 120;
constexpr int kBotAvatarSize = 36;
constexpr int kChipGap = 10;
constexpr int kUseWidth = 64;
constexpr int kUseHeight = 20;
constexpr int kIntroductionLines = 2;
constexpr int kFallbackMainWidth = 713;  // a 1040 window, before the first allocation

constexpr char kCoinAsset[] = "images/dashboard/dashboard_coin.png";
constexpr char kRobotAsset[] = "images/dashboard/dashboard_robot.svg";
constexpr char kDocumentAsset[] = "images/dashboard/dashboard_document.png";
constexpr char kSettingAsset[] = "images/dashboard/dashboard_setting.png";
constexpr char kUserAsset[] = "images/dashboard/dashboard_user.png";
constexpr char kBannerAsset[] = "images/dashboard/dashboard_main4.png";
constexpr char kDocumentPath[] = "/document/1-3";
constexpr char kAllGroupsPath[] = "/recommend/group";

struct FeatureCardText {
  const char* title;
  const char* icon;
  const char* description;
};

// The order matters: layoutFeatureCards pairs entry i with opens[i] and stores its tap area at
// cardAreas_[i], which is what featureCard(i) returns. Adding or moving a card means changing both
// arrays together.
const FeatureCardText kFeatureCardTexts[] = {
    {"任务中心", "images/dashboard/dashboard_huodong.png",
     "栎桥即将上线活动中心功能，活动中心有很多活动大家可以参与，非常精彩，敬请期待"},
    {"金币商城", "images/dashboard/dashboard_jinbi.png",
     "栎桥的金币商城已经上线，你可以在里边兑换任何我们提供的东西。"},
    {"会员中心", "images/dashboard/dashboard_huiyuan.png",
     "栎桥会员提供丰富的增值服务，会员专属勋章、个性功能、更加宽泛的限制条件，欢迎查看订阅。"},
};

// Called by each new page under the same key. The builder ignores the palette it is handed:
// colours that follow the theme are written as @names, while literal ones such as #EF4444 are the
// same in each theme.
void ensureDashboardCss() {
  ui::addThemeCss("dashboard", [](const ui::AppPalette&) {
    std::string css;
    css += ".dashboard-page { background-color: @background; }\n";
    css += ".dashboard-side { background-color: @surface; }\n";
    css += ".dashboard-divider { background-color: @separator; min-width: 1px; }\n";
    css += ".dashboard-card { background-color: @surface; border-radius: 8px;"
           " border: 1px solid @border; }\n";
    // The side column already has the @surface colour, so its cards take @background to stand out
    // from it. Two classes in the selector outrank the single one of the rule above.
    css += ".dashboard-side .dashboard-card { background-color: @background; }\n";
    css += ".dashboard-profile { padding: 16px 0; }\n";
    css += ".dashboard-avatar { border: 1.5px solid @border; border-radius: 50%; padding: 0; }\n";
    css += ".dashboard-pill { background-color: @tagBackground; border-radius: 12px;"
           " padding: 3px 10px; }\n";
    css += ".dashboard-pill label { font-size: 12px; color: @textPrimary; }\n";
    css += "button.dashboard-sign-out { background-image: none;"
           " background-color: rgba(239,68,68,0.08); border: none; border-radius: 8px;"
           " box-shadow: none; }\n";
    css += "button.dashboard-sign-out label { color: #EF4444; font-size: 14px;"
           " font-weight: 500; }\n";
    css += ".dashboard-banner { padding: 20px 0 20px 24px; }\n";
    css += ".dashboard-nickname { font-size: 20px; color: @textHeading; }\n";
    css += ".dashboard-user-id { font-size: 12px; color: @textSecondary; }\n";
    css += ".dashboard-medal { background-color: #EF4444; color: #FFFFFF; font-size: 12px;"
           " border-radius: 4px; padding: 1px 6px; }\n";
    css += ".dashboard-heading { font-size: 16px; font-weight: 600; color: @textHeading; }\n";
    css += ".dashboard-section { padding: 16px; }\n";
    css += "button.dashboard-link { background: none; border: none; box-shadow: none;"
           " padding: 0 4px; min-height: 0; }\n";
    css += "button.dashboard-link label { font-size: 12px; color: @primary; }\n";
    css += ".dashboard-bot-line { background-color: @separator; min-height: 1px;"
           " opacity: 0.5; }\n";
    css += ".dashboard-bot { padding: 10px 4px; border-radius: 6px; }\n";
    // Matches when both classes sit on the same widget, so the hover target has to be the row box
    // that carries dashboard-bot, not the tap area around it.
    css += ".dashboard-bot.hovered { background-color: @hoverBackground; }\n";
    css += ".dashboard-bot-name { font-size: 14px; font-weight: 500; color: @textPrimary; }\n";
    css += ".dashboard-bot-intro, .dashboard-chip { font-size: 12px; color: @textSecondary; }\n";
    // Zero padding and minimum sizes override what the GTK theme gives buttons; otherwise its
    // minimum could exceed the 64 by 20 that showBots requests, since a size request can enlarge a
    // widget but not shrink it.
    css += "button.dashboard-use { border: 1px solid @primary; border-radius: 17px;"
           " background: none; box-shadow: none; padding: 0; min-height: 0; min-width: 0; }\n";
    css += "button.dashboard-use label { font-size: 9px; color: @primary; }\n";
    return css;
  });
}

// The banner's picture, faded by the palette's illustration opacity (dimmed in the dark
// theme); drawn anew when the theme restyles the page.
class BannerPicture : public Gtk::DrawingArea {
 public:
  BannerPicture() {
    set_size_request(kBannerPictureWidth, kBannerPictureHeight);
    // The pixbuf comes back as a reference owned here, so it is released once the surface has been
    // made. If loading fails the result is null and image_ stays as constructed, while the area
    // keeps its requested size and the banner its layout.
    if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(ui::assetPath(kBannerAsset).c_str(), nullptr)) {
      image_ = ui::surfaceFromPixbuf(pixbuf);
      g_object_unref(pixbuf);
    }
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The opacity is read from the palette at each draw rather than stored, so a redraw after a
    // theme change is enough to pick up the new value.
    ui::paintFitted(cr->cobj(), image_.surface.get(), image_.width, image_.height,
                    get_allocated_width(), get_allocated_height(), ui::BoxFit::fitWidth,
                    ui::FilterQuality::medium, ui::palette().illustrationOpacity);
    return true;
  }

 private:
  ui::DecodedImage image_;
};

Gtk::Widget* assetIcon(const std::string& asset, int size, int scale) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  // A missing surface leaves the image empty, but the size request below still reserves the
  // square, so the text beside it does not shift.
  if (auto surface = app::plainIcon(asset, size, scale)) image->set(surface);
  image->set_size_request(size, size);
  return image;
}

Gtk::Label* styledLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);  // plain text, never markup
  label->get_style_context()->add_class(cssClass);
  // A label given more width than its text would centre it by default; this keeps it at the start.
  label->set_xalign(0);
  return label;
}

// The dialogs of other features, placed through the home registry under these keys.
const std::map<std::string, std::string>& registeredEntryKeys() {
  // The left side must match the titles passed to menuCard in buildSide character for character,
  // since runEntry looks the clicked title up here. The right side is compared with
  // DashboardEntry::key.
  static const std::map<std::string, std::string> keys = {{"添加好友/群/机器人", "addById"},
                                                          {"创建群聊", "createGroup"},
                                                          {"创建机器人", "createBot"},
                                                          {"机器人控制台", "botConsole"},
                                                          {"设置", "settings"}};
  return keys;
}

// The path is taken by value so that it lives in the coroutine's frame. Callers detach the task at
// once, and a reference to the temporary string made from their literal would dangle after the
// first suspension.
core::Task<void> launchWebPage(std::string path) {
  auto launching = app::launchUrl(app::webSiteUri(path));
  co_await std::move(launching);
}

}  // namespace

DashboardPage::DashboardPage(core::Container& container)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), container_(container) {
  ensureDashboardCss();
  get_style_context()->add_class("dashboard-page");
  // The containers must be in place before the watch and the tasks below start, because their
  // callbacks write into them. The show_all further down reaches just the widgets that exist by
  // then, which is why the fill methods call show_all again for what they add.
  pack_start(*buildSide(), Gtk::PACK_SHRINK);
  auto* divider = Gtk::make_managed<Gtk::Box>();
  divider->get_style_context()->add_class("dashboard-divider");
  pack_start(*divider, Gtk::PACK_SHRINK);
  pack_start(*buildMain(), Gtk::PACK_EXPAND_WIDGET);
  show_all();
  // The callback captures the bare page pointer, which is sound as long as the watch does not
  // outlive the page; the page owns it through userWatch_.
  userWatch_ = std::make_unique<CoinUserWatch>(
      container_, [this](const proto::User* user) { showUser(user); });
  loadDashboardData();
}

DashboardPage::~DashboardPage() {
  *alive_ = false;
  // The spawned tasks hold a plain pointer to the page or use its container, so they are cancelled
  // before the members go. Idle callbacks are not in tasks_; they keep their own share of alive_
  // and find it false, even after the page's memory is released.
  tasks_.cancelAll();
}

Gtk::Widget* DashboardPage::buildSide() {
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->get_style_context()->add_class("dashboard-side");
  // EXTERNAL lets the column scroll without showing a bar, so a low window can still reach the
  // sign-out button. NEVER across makes the scroller take its width from the content.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_EXTERNAL);
  scroller->set_size_request(kDashboardSideWidth, -1);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kColumnSpacing);
  column->set_margin_start(kSideInset);
  column->set_margin_end(kSideInset);
  column->set_margin_top(kSideInset);
  column->set_margin_bottom(kSideInset);
  scroller->add(*column);

  profile_.get_style_context()->add_class("dashboard-card");
  profile_.get_style_context()->add_class("dashboard-profile");
  profile_.set_spacing(kColumnSpacing);
  profile_.set_size_request(kDashboardSideCardWidth, -1);
  // Packed while still empty; showUser puts the avatar and balance in when a user is known, and
  // empties it again when there is none.
  column->pack_start(profile_, Gtk::PACK_SHRINK);

  // Read once for the fixed icons. The robot icon asks for the scale again each time it is tinted.
  const int scale = get_scale_factor();
  column->pack_start(*menuCard({{"修改头像", nullptr}, {"修改昵称", nullptr}, {"个人资料", nullptr}}),
                     Gtk::PACK_SHRINK);
  column->pack_start(
      *menuCard({{"添加好友/群/机器人", nullptr}, {"创建群聊", nullptr}, {"创建机器人", nullptr}}),
      Gtk::PACK_SHRINK);
  // Kept in a member, unlike the other icons, because its colour depends on the theme and
  // on_style_updated has to paint it again. It must be assigned before tintRobot, which uses it
  // without a check.
  robot_ = Gtk::make_managed<Gtk::Image>();
  tintRobot();
  column->pack_start(*menuCard({{"机器人控制台", robot_},
                                {"开发文档", assetIcon(kDocumentAsset, kEntryIconSize, scale)},
                                {"设置", assetIcon(kSettingAsset, kEntryIconSize, scale)},
                                {"关于我们", assetIcon(kUserAsset, kEntryIconSize, scale)}}),
                     Gtk::PACK_SHRINK);

  signOut_.get_style_context()->add_class("dashboard-sign-out");
  signOut_.set_size_request(kSignOutWidth, kSignOutHeight);
  signOut_.set_halign(Gtk::ALIGN_CENTER);
  // Captures nothing of the page and stays out of tasks_, so cancelAll in the destructor does not
  // stop a sign-out that is under way.
  signOut_.signal_clicked().connect([] { logoutFromDashboard().detach(); });
  column->pack_start(signOut_, Gtk::PACK_SHRINK);
  return scroller;
}

// Makes one card of rows. A row's title does three jobs: it is the text shown, the key in entries_
// and what runEntry decides by, so changing the wording means changing it there too. A null icon
// gives a row without one.
Gtk::Widget* DashboardPage::menuCard(
    const std::vector<std::pair<std::string, Gtk::Widget*>>& rows) {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  card->get_style_context()->add_class("dashboard-card");
  card->set_size_request(kDashboardSideCardWidth, -1);
  for (const auto& [title, icon] : rows) {
    // The title is copied into the callback because the rows vector is a temporary of the caller
    // and is gone long before a click.
    auto* entry = Gtk::make_managed<ui::MenuEntry>(
        title, [this, title = title] { runEntry(title); }, icon);
    // Titles have to be unique across the cards: a second equal one would replace the first
    // pointer here, and menuEntry could no longer find the earlier row.
    entries_[title] = entry;
    card->pack_start(*entry, Gtk::PACK_SHRINK);
  }
  return card;
}

// Returns the address of a member, not a managed widget, so the page object owns the scroller and
// the parent box merely holds it. The same goes for the member boxes packed inside.
Gtk::Widget* DashboardPage::buildMain() {
  mainScroller_.set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_EXTERNAL);
  mainScroller_.set_hexpand(true);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kMainInset);
  column->set_margin_start(kMainInset);
  column->set_margin_end(kMainInset);
  column->set_margin_top(kMainInset);
  column->set_margin_bottom(kMainInset);
  mainScroller_.add(*column);

  auto* banner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  banner->get_style_context()->add_class("dashboard-card");
  banner->get_style_context()->add_class("dashboard-banner");
  bannerText_.set_spacing(8);
  bannerText_.set_valign(Gtk::ALIGN_CENTER);
  banner->pack_start(bannerText_, Gtk::PACK_EXPAND_WIDGET);
  banner->pack_end(*Gtk::make_managed<BannerPicture>(), Gtk::PACK_SHRINK);
  // Only its spacing is set here. The row gets its parent in showUser, below the ID line, since
  // the lines above it are remade with each user.
  medals_.set_spacing(kMedalGap);
  column->pack_start(*banner, Gtk::PACK_SHRINK);

  cardRow_.set_spacing(kCardGap);
  column->pack_start(cardRow_, Gtk::PACK_SHRINK);
  // Gives the row cards before any real width is known, so the page has content in its first
  // layout pass.
  layoutFeatureCards(kFallbackMainWidth);
  // Rebuilding the cards causes another allocation, and the width check is what ends the cycle.
  // With 713 laid out and 900 allocated, the idle callback lays out for 900 and stores it; the
  // allocation that follows reports 900 again and returns here. If several allocations of 900
  // arrive before the callback runs, each queues one, and the later ones return at the top of
  // layoutFeatureCards.
  mainScroller_.signal_size_allocate().connect([this](Gtk::Allocation& allocation) {
    const int width = allocation.get_width();
    if (width == laidOutFor_) return;
    // Not inside the allocation: the cards are made again in the next loop turn.
    Glib::signal_idle().connect_once([this, alive = alive_, width] {
      if (*alive) layoutFeatureCards(width);
    });
  });

  auto* groups = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  groups->get_style_context()->add_class("dashboard-card");
  groups->get_style_context()->add_class("dashboard-section");
  groups->pack_start(*styledLabel("推荐群聊", "dashboard-heading"), Gtk::PACK_SHRINK);
  allGroups_.get_style_context()->add_class("dashboard-link");
  allGroups_.signal_clicked().connect([] { launchWebPage(kAllGroupsPath).detach(); });
  groups->pack_end(allGroups_, Gtk::PACK_SHRINK);
  column->pack_start(*groups, Gtk::PACK_SHRINK);

  botsCard_.get_style_context()->add_class("dashboard-card");
  botsCard_.get_style_context()->add_class("dashboard-section");
  botsCard_.set_spacing(8);
  botsCard_.pack_start(*styledLabel("推荐机器人", "dashboard-heading"), Gtk::PACK_SHRINK);
  botsCard_.pack_start(botList_, Gtk::PACK_SHRINK);
  column->pack_start(botsCard_, Gtk::PACK_SHRINK);
  return &mainScroller_;
}

// Remakes the three cards for a new width instead of resizing them, because a FeatureCard takes
// its width in its constructor. laidOutFor_ starts at -1, so the first call with a real width gets
// through.
void DashboardPage::layoutFeatureCards(int mainWidth) {
  if (mainWidth == laidOutFor_) return;
  laidOutFor_ = mainWidth;
  cardWidth_ = dashboardFeatureCardWidth(mainWidth);
  // Destroys the old tap areas, so the pointers in cardAreas_ are cleared in the same step and
  // filled again by the loop.
  ui::discardChildren(cardRow_);
  cardAreas_.clear();
  // Indexed together with kFeatureCardTexts, whose length drives the loop, so this array must have
  // at least as many entries.
  const std::function<void()> opens[] = {
      [this] { showMyCoins(*this, container_); },
      [this] { showCoinMall(*this, container_); },
      [this] { showMembershipDialog(*this, container_); },
  };
  for (std::size_t i = 0; i < std::size(kFeatureCardTexts); ++i) {
    const FeatureCardText& text = kFeatureCardTexts[i];
    auto* area = Gtk::make_managed<ui::TapArea>(opens[i], text.title);
    area->setHandCursor(true);
    area->add(*Gtk::make_managed<ui::FeatureCard>(text.icon, text.title, text.description,
                                                  cardWidth_));
    cardRow_.pack_start(*area, Gtk::PACK_SHRINK);
    cardAreas_.push_back(area);
  }
  cardRow_.show_all();
}

// Rebuilds the profile card and the banner lines from nothing at each call, so it can run for the
// first record, a changed one or none. A null user leaves both empty and the accessors returning
// null.
void DashboardPage::showUser(const proto::User* user) {
  // The medal row is the page's own and outlives the banner's lines.
  if (medals_.get_parent()) bannerText_.remove(medals_);
  ui::discardChildren(profile_);
  ui::discardChildren(bannerText_);
  // These pointed at children that have just been discarded. Clearing them before the null check
  // keeps them from dangling when there is no user.
  pill_ = nullptr;
  balance_ = nullptr;
  nickname_ = nullptr;
  badge_ = nullptr;
  // On this path medals_ stays without a parent but keeps its labels, and the next user's call
  // packs it back with them.
  if (!user) return;

  auto* avatarRing = Gtk::make_managed<Gtk::Box>();
  avatarRing->get_style_context()->add_class("dashboard-avatar");
  avatarRing->set_halign(Gtk::ALIGN_CENTER);
  // The avatar sits in a box of its own because the round border is drawn by that box's CSS class.
  avatarRing->pack_start(*ui::buildAvatar(user->avatarurl(), kAvatarSize), Gtk::PACK_SHRINK);
  profile_.pack_start(*avatarRing, Gtk::PACK_SHRINK);

  pill_ = Gtk::make_managed<ui::TapArea>([this] { showCoinRecordsDialog(*this, 0); }, "金币记录");
  pill_->setHandCursor(true);
  pill_->set_halign(Gtk::ALIGN_CENTER);
  auto* pillBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  pillBox->get_style_context()->add_class("dashboard-pill");
  pillBox->pack_start(*assetIcon(kCoinAsset, kCoinIconSize, get_scale_factor()), Gtk::PACK_SHRINK);
  balance_ = styledLabel(formatCoinAmount(user->goldcoinamount()), "dashboard-balance");
  pillBox->pack_start(*balance_, Gtk::PACK_SHRINK);
  pill_->add(*pillBox);
  profile_.pack_start(*pill_, Gtk::PACK_SHRINK);

  auto* nameRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  nickname_ = styledLabel(user->nickname(), "dashboard-nickname");
  nickname_->set_selectable(true);
  // Keeps a nickname that contains line breaks on one line, and the ellipsis below cuts it when
  // the banner is too narrow. It stays selectable, as does the ID, so both can be copied.
  nickname_->set_single_line_mode(true);
  nickname_->set_ellipsize(Pango::ELLIPSIZE_END);
  nameRow->pack_start(*nickname_, Gtk::PACK_SHRINK);
  // The badge is built for members and others alike; the flag counts as membership just when it is
  // exactly 1. A click leads to the membership dialog in both cases.
  badge_ = ui::buildVipBadge(user->isvip() == 1, [this] { showMembershipDialog(*this, container_); },
                             kBadgeSize);
  nameRow->pack_start(*badge_, Gtk::PACK_SHRINK);
  bannerText_.pack_start(*nameRow, Gtk::PACK_SHRINK);
  auto* id = styledLabel("ID：" + user->userid(), "dashboard-user-id");
  id->set_selectable(true);
  bannerText_.pack_start(*id, Gtk::PACK_SHRINK);
  bannerText_.pack_start(medals_, Gtk::PACK_SHRINK);
  profile_.show_all();
  bannerText_.show_all();
}

// Replaces the chips with one label per medal, in the order given. This works whether or not
// showUser has packed the row yet: a medal answer that comes before the user fills the unparented
// row, which then appears together with the banner.
void DashboardPage::showMedals(const std::vector<proto::Medal>& medals) {
  ui::discardChildren(medals_);
  for (const proto::Medal& medal : medals) {
    medals_.pack_start(*styledLabel(medal.name(), "dashboard-medal"), Gtk::PACK_SHRINK);
  }
  medals_.show_all();
}

// Reads the names back from the labels rather than from a stored list, so the result is what the
// row holds at that moment, in display order.
std::vector<std::string> DashboardPage::medalChips() const {
  std::vector<std::string> names;
  for (const Gtk::Widget* child : medals_.get_children()) {
    if (auto* label = dynamic_cast<const Gtk::Label*>(child)) names.push_back(label->get_text());
  }
  return names;
}

// Replaces the whole list. The old rows are discarded and botRows_ cleared together, because its
// entries point into them; an empty vector leaves an empty list under the heading.
void DashboardPage::showBots(const std::vector<RecommendedBot>& bots) {
  ui::discardChildren(botList_);
  botRows_.clear();
  for (const RecommendedBot& bot : bots) {
    auto* block = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    // An empty box whose height comes from min-height in the CSS. It is added above each bot, the
    // first included, so it also separates the list from the heading.
    auto* line = Gtk::make_managed<Gtk::Box>();
    line->get_style_context()->add_class("dashboard-bot-line");
    block->pack_start(*line, Gtk::PACK_SHRINK);
    // Hovering marks the row; a click outside its button does nothing.
    auto* area = Gtk::make_managed<ui::TapArea>();
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    row->get_style_context()->add_class("dashboard-bot");
    area->add(*row);
    area->setHoverTarget(*row);
    block->pack_start(*area, Gtk::PACK_SHRINK);

    auto* avatar = ui::buildAvatar(bot.avatarUrl, kBotAvatarSize);
    avatar->set_valign(Gtk::ALIGN_START);
    row->pack_start(*avatar, Gtk::PACK_SHRINK);
    auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 3);
    text->pack_start(*styledLabel(bot.nickname, "dashboard-bot-name"), Gtk::PACK_SHRINK);
    auto* intro = styledLabel(bot.introduction, "dashboard-bot-intro");
    intro->set_line_wrap(true);
    intro->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    // GTK applies the line limit to a label that both wraps and ellipsizes, so the three settings
    // belong together: text past the second line ends in an ellipsis.
    intro->set_lines(kIntroductionLines);
    intro->set_ellipsize(Pango::ELLIPSIZE_END);
    // Keeps the label's natural width tiny, so a long introduction does not ask for a wide page.
    // The text column is packed to expand, and the label wraps in the width it really gets.
    intro->set_max_width_chars(1);
    text->pack_start(*intro, Gtk::PACK_SHRINK);
    auto* instructions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    instructions->pack_start(*styledLabel("指令：", "dashboard-chip"), Gtk::PACK_SHRINK);
    auto* strip = Gtk::make_managed<Gtk::ScrolledWindow>();
    // Chips that do not fit scroll sideways without a visible bar instead of widening the row.
    // NEVER downwards gives the strip the height of its chips.
    strip->set_policy(Gtk::POLICY_EXTERNAL, Gtk::POLICY_NEVER);
    strip->set_hexpand(true);
    auto* chips = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kChipGap);
    for (const std::string& chip : bot.chips) {
      chips->pack_start(*styledLabel(chip, "dashboard-chip"), Gtk::PACK_SHRINK);
    }
    strip->add(*chips);
    instructions->pack_start(*strip, Gtk::PACK_EXPAND_WIDGET);
    text->pack_start(*instructions, Gtk::PACK_SHRINK);
    row->pack_start(*text, Gtk::PACK_EXPAND_WIDGET);

    auto* use = Gtk::make_managed<Gtk::Button>("点击使用");
    use->get_style_context()->add_class("dashboard-use");
    use->set_size_request(kUseWidth, kUseHeight);
    use->set_valign(Gtk::ALIGN_CENTER);
    // Not the page's own: the chat it opens replaces this tab, and the page with it.
    use->signal_clicked().connect(
        [&container = container_, id = bot.chatId] { useRecommendedBot(container, id).detach(); });
    row->pack_end(*use, Gtk::PACK_SHRINK);
    botList_.pack_start(*block, Gtk::PACK_SHRINK);
    // Keeps a copy of the bot with its tap area and button. The widgets belong to the block packed
    // above, so the two pointers last until the next showBots.
    botRows_.push_back({bot, area, use});
  }
  botList_.show_all();
}

// Looks the title up with find, since operator[] would add a null entry for an unknown one. The
// caller gets null in that case.
ui::MenuEntry* DashboardPage::menuEntry(const std::string& title) {
  auto it = entries_.find(title);
  return it == entries_.end() ? nullptr : it->second;
}

// Sends a clicked title to its action: the page's own dialogs and the document page first, then
// the entries other features registered. A title that matches nothing, or a key nobody registered,
// does nothing.
void DashboardPage::runEntry(const std::string& title) {
  if (title == "修改头像") {
    account::openAvatarEditDialog(*this);
  } else if (title == "修改昵称") {
    account::openNicknameEditDialog(*this);
  } else if (title == "个人资料") {
    account::openProfileEditDialog(*this);
  } else if (title == "开发文档") {
    launchWebPage(kDocumentPath).detach();
  } else if (title == "关于我们") {
    showAboutDialog(*this);
  } else if (auto key = registeredEntryKeys().find(title); key != registeredEntryKeys().end()) {
    // The registry is read at the click, not when the page is built, so later registrations count
    // too. The loop goes on after a match, and entries sharing a key would each run.
    for (const app::DashboardEntry& entry : app::dashboardEntries()) {
      if (entry.key == key->second) {
        // get_toplevel returns the outermost widget, which is not a window while the page is
        // outside one. The cast then yields null, and that is what the action receives.
        entry.action(container_, dynamic_cast<Gtk::Window*>(get_toplevel()));
      }
    }
  }
}

void DashboardPage::loadDashboardData() {
  // The page is passed as a parameter, not captured: parameters are copied into the coroutine's
  // frame, whereas captures live in the lambda object, which is gone once this statement ends.
  // Spawning in tasks_ lets the destructor cancel the task before self becomes invalid.
  tasks_.spawn([](DashboardPage* self) -> core::Task<void> {
    auto fetching = bots::fetchRecommendations();
    const std::string answer = co_await std::move(fetching);
    // When no list can be made from the answer, showBots is not called and the card keeps just its
    // heading.
    if (auto bots = recommendedBotsOf(answer)) self->showBots(*bots);
  }(this));
  // A task of its own, so slow or failed medals do not hold back the bots, nor the other way
  // round.
  tasks_.spawn([](DashboardPage* self) -> core::Task<void> {
    try {
      auto asking = account::medalList();
      const proto::MedalListResponse answer = co_await std::move(asking);
      self->showMedals(shownMedals(answer));
    } catch (const std::exception&) {
      // No chips; the banner says nothing more.
    }
  }(this));
}

// Paints the robot in the palette's current primary colour. If no surface can be made, the picture
// shown before stays.
void DashboardPage::tintRobot() {
  if (auto surface =
          app::tintedIcon(kRobotAsset, kEntryIconSize, ui::palette().primary, get_scale_factor())) {
    robot_->set(surface);
  }
}

void DashboardPage::on_style_updated() {
  // The base class handles the signal first. The null check after it covers style updates that
  // come before buildSide has made the robot image.
  Gtk::Box::on_style_updated();
  // A theme change restyles the page: the robot takes the new primary colour.
  if (robot_) tintRobot();
}

// A widget can be mapped more than once, so refreshed_ limits the refresh to the first time; it is
// set before the callback is queued, which keeps a quick second map from queueing another. The
// idle source has a lower priority than GTK's layout and drawing, so these go first.
void DashboardPage::on_map() {
  Gtk::Box::on_map();
  if (refreshed_) return;
  refreshed_ = true;
  // Once its first frame is on screen, the page asks for the user's record again.
  Glib::signal_idle().connect_once([this, alive = alive_] {
    if (!*alive) return;
    // Spawned in tasks_ so that a page destroyed during the refresh stops waiting for it. The
    // container is handed over as a parameter because the lambda object does not outlive the call.
    tasks_.spawn([](core::Container& container) -> core::Task<void> {
      try {
        auto refreshing = container.get(userInfoProvider)->refresh();
        co_await std::move(refreshing);
      } catch (const std::exception&) {
        // The watch shows the failure.
      }
    }(container_));
  });
}

}  // namespace me
