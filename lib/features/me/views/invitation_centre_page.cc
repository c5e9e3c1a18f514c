/*
 * Shows the invitation centre: a header, a scrolling body of cards and a bottom bar with a button.
 * The constructor first builds the page with empty data, then starts the loads, whose callbacks
 * redraw just their own part through showProgress(), setWeek() or renderTiles(). Those three
 * discard their old widgets and build new ones, so raw pointers to replaced widgets have to be
 * cleared along with them. Loads and the clipboard copy run in tasks_, which belongs to the page.
 */
#include "features/me/views/invitation_centre_page.h"

#include <gtkmm/button.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <pangomm/layout.h>

#include <tuple>

#include "app/toast/toast.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/me/views/all_invitations_page.h"
#include "features/me/views/invite_code_dialogs.h"
#include "features/me/views/invite_css.h"
#include "features/me/views/invite_ranking_page.h"
#include "ui/avatar/avatar.h"
#include "ui/common/clip_frame.h"
#include "ui/common/draw.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/platform/clipboard.h"

namespace me {

namespace {

using nlohmann::json;

constexpr int kInviteBarHeight = 14;
constexpr int kInviteProgressCardHeight = 170;
constexpr int kInviteRankAvatar = 36;
constexpr int kInviteRankConnector = 14;
constexpr int kInviteTileSize = 50;
constexpr int kInviteTileColumns = 5;
constexpr int kInviteTileRowGap = 5;
constexpr int kInviteTileColumnGap = 15;
constexpr int kInviteBottomBarHeight = 56;
constexpr int kInviteEnterHeight = 34;

constexpr const char* kInviteProgressNote =
    "今日目标人数为栎桥历史单日最高新增人数\n栎桥目标数据以全员群人数为准";
constexpr const char* kInviteRules =
    "1. 邀请用户注册并填写邀请码后，获取5个金币奖励；\n2. 累计邀请成功30个用户，获得15天栎桥会员；\n"
    "3. 新用户注册后7天内填写邀请码有效。";

Gtk::Label* inviteLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  return label;
}

Gtk::Button* inviteLink(const std::string& text) {
  auto* button = Gtk::make_managed<Gtk::Button>(text);
  button->get_style_context()->add_class("invite-link");
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_valign(Gtk::ALIGN_CENTER);
  return button;
}

Gtk::Box* inviteCard() {
  auto* card = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  card->get_style_context()->add_class("invite-card");
  return card;
}

std::int64_t progressField(const json& progress, const char* key) {
  auto it = progress.find(key);
  return it != progress.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace

// The look is worked out once here and stays as it is; new numbers come as new rows from
// showProgress().
InviteProgressRow::InviteProgressRow(const std::string& title, std::int64_t current,
                                     std::int64_t target)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4), look_(inviteProgressLook(title, current, target)) {
  pack_start(*inviteLabel(look_.label, "invite-progress-label"), Gtk::PACK_SHRINK);
  bar_.set_size_request(-1, kInviteBarHeight);
  bar_.signal_draw().connect(sigc::mem_fun(*this, &InviteProgressRow::drawBar));
  pack_start(bar_, Gtk::PACK_SHRINK);
  auto* targetLabel = inviteLabel(look_.target, "invite-progress-target");
  targetLabel->set_xalign(1);
  pack_start(*targetLabel, Gtk::PACK_SHRINK);
}

bool InviteProgressRow::drawBar(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = bar_.get_allocated_width();
  const double h = bar_.get_allocated_height();
  cairo_t* c = cr->cobj();
  const ui::AppPalette& p = ui::palette();
  ui::roundedRectanglePath(c, 0, 0, w, h, h / 2);
  ui::setSourceArgb(c, p.progressTrack);
  cairo_fill(c);
  const double filled = w * look_.fill;
  if (filled > 0) {
    // A filled part narrower than the bar is high could not hold its round ends, so it is widened
    // to h: with w 200, h 14 and a fill of 0.02, filled is 4 but 14 is painted. A fill of 0 paints
    // nothing over the track.
    ui::roundedRectanglePath(c, 0, 0, std::max(filled, h), h, h / 2);
    ui::setSourceArgb(c, p.primary);
    cairo_fill(c);
  }
  // The percentage near the end of the filled part, inside it when it fits.
  auto layout = bar_.create_pango_layout(look_.percent);
  Pango::FontDescription font;
  font.set_size(8 * PANGO_SCALE);
  font.set_weight(Pango::WEIGHT_BOLD);
  layout->set_font_description(font);
  int tw = 0;
  int th = 0;
  layout->get_pixel_size(tw, th);
  // The text ends 4 before the edge of the filled part but starts no further left than 4. With
  // filled 100 and a text 20 wide, x is 76; with filled 10 it would be -14 and becomes 4.
  double x = filled - tw - 4;
  if (x < 4) x = 4;
  cr->move_to(x, (h - th) / 2);
  // The test matches the clamp above: from filled = tw + 8 on, the text lies wholly on the filled
  // part and is white. A text 20 wide turns white at filled 28; below that it reaches onto the
  // track and takes the secondary text colour.
  ui::setSourceArgb(c, filled >= tw + 8 ? 0xFFFFFFFF : p.textSecondary);
  layout->show_in_cairo_context(cr);
  return true;
}

// The row count comes from the fixed array, not from the week, so an empty week still draws all
// the rows and the card has its shape before the ranking arrives.
WeeklyRankTimeline::WeeklyRankTimeline() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) { setWeek({}); }

void WeeklyRankTimeline::setWeek(const std::vector<json>& week) {
  // gtkmm keeps a managed child alive when it is removed, so each old row is deleted by hand.
  // get_children() returns a separate list, which allows removing during the loop.
  for (Gtk::Widget* child : get_children()) remove(*child), delete child;
  rows_ = weeklyRankRows(week);
  connectors_ = 0;
  for (int i = 0; i < kWeeklyRankRows; ++i) {
    const WeeklyRankRow& row = rows_[i];
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    auto* left = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* ring = Gtk::make_managed<Gtk::Box>();
    ring->get_style_context()->add_class("invite-rank-ring");
    ring->pack_start(*ui::buildAvatar(row.avatarUrl, kInviteRankAvatar), Gtk::PACK_SHRINK);
    left->pack_start(*ring, Gtk::PACK_SHRINK);
    // A connector joins a row to the next one, so the last row gets none: five rows have four
    // connectors.
    if (i + 1 < kWeeklyRankRows) {
      auto* connector = Gtk::make_managed<Gtk::Box>();
      connector->get_style_context()->add_class("invite-rank-connector");
      connector->set_size_request(2, kInviteRankConnector);
      connector->set_halign(Gtk::ALIGN_CENTER);
      left->pack_start(*connector, Gtk::PACK_SHRINK);
      ++connectors_;
    }
    line->pack_start(*left, Gtk::PACK_SHRINK);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->pack_start(*inviteLabel(row.name, "invite-rank-name"), Gtk::PACK_SHRINK);
    texts->pack_start(*inviteLabel(row.line, "invite-rank-line"), Gtk::PACK_SHRINK);
    texts->set_valign(Gtk::ALIGN_START);
    texts->set_margin_top(2);
    line->pack_start(*texts, Gtk::PACK_EXPAND_WIDGET);
    pack_start(*line, Gtk::PACK_SHRINK);
  }
  show_all();
}

// The slots and the timeline must exist before the loads at the end start, because the callbacks
// use those pointers without a null check.
InvitationCentrePage::InvitationCentrePage(core::Container& container,
                                           std::weak_ptr<ui::DialogRoute> route)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), container_(container), route_(std::move(route)) {
  ensureInviteCss();
  set_size_request(kInvitationCentreWidth, kInvitationCentreHeight);
  auto* clip = Gtk::make_managed<ui::ClipFrame>(-1, -1, ui::ClipFrame::Shape::rounded, 12);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->get_style_context()->add_class("invite-page");

  auto* header = Gtk::make_managed<Gtk::Box>();
  header->get_style_context()->add_class("invite-header");
  auto* title = Gtk::make_managed<Gtk::Label>("栎桥中心");
  title->set_hexpand(true);
  header->pack_start(*title, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*header, Gtk::PACK_SHRINK);

  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller_ = scroller;
  // The body scrolls only vertically, so long texts in it have to wrap. The bottom bar is packed
  // outside the scroller and stays in view.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_vexpand(true);
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  body->get_style_context()->add_class("invite-body");

  progressSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  body->pack_start(*progressSlot_, Gtk::PACK_SHRINK);

  auto* weekly = inviteCard();
  auto* weeklyHead = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  weeklyHead->pack_start(*inviteLabel("本周排行", "invite-card-title"), Gtk::PACK_EXPAND_WIDGET);
  viewAll_ = inviteLink("查看全部");
  viewAll_->signal_clicked().connect([this] { showInviteRanking(*this); });
  weeklyHead->pack_end(*viewAll_, Gtk::PACK_SHRINK);
  weekly->pack_start(*weeklyHead, Gtk::PACK_SHRINK);
  timeline_ = Gtk::make_managed<WeeklyRankTimeline>();
  weekly->pack_start(*timeline_, Gtk::PACK_SHRINK);
  body->pack_start(*weekly, Gtk::PACK_SHRINK);

  body->pack_start(*buildInvitationsCard(), Gtk::PACK_SHRINK);
  scroller->add(*body);
  column->pack_start(*scroller, Gtk::PACK_EXPAND_WIDGET);

  auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  bottom->get_style_context()->add_class("invite-bottom");
  bottom->set_size_request(-1, kInviteBottomBarHeight);
  enterCode_ = Gtk::make_managed<Gtk::Button>("填写邀请码");
  enterCode_->get_style_context()->add_class("invite-enter");
  enterCode_->set_size_request(-1, kInviteEnterHeight);
  enterCode_->set_valign(Gtk::ALIGN_CENTER);
  enterCode_->set_halign(Gtk::ALIGN_CENTER);
  enterCode_->signal_clicked().connect([this] { showEnterInviteCodeDialog(*this); });
  bottom->pack_start(*enterCode_, Gtk::PACK_EXPAND_WIDGET);
  column->pack_start(*bottom, Gtk::PACK_SHRINK);

  clip->add(*column);
  pack_start(*clip, Gtk::PACK_EXPAND_WIDGET);
  show_all();

  // The progress is asked again at every opening, whatever the holder kept.
  auto holder = container_.get(invitationProgressProvider);
  // Listening comes before refresh() so that the outcome of this load is not missed. Only a
  // finished value with content gives a card; any other phase, or a value holding nothing, passes
  // nullopt and takes an old card away.
  progressSubscription_ = holder->listen([this](const core::AsyncValue<std::optional<json>>& v) {
    showProgress(v.phase == core::AsyncPhase::value && v.value ? *v.value : std::nullopt);
  });
  auto fresh = holder->refresh();
  // The lambda captures nothing and gets the load as a parameter: parameters are kept in the
  // coroutine's frame, while the lambda object is gone after this statement. The await is there to
  // absorb a failure; the result itself reaches the page through the listener.
  tasks_.spawn([](core::Task<std::optional<json>> load) -> core::Task<void> {
    try {
      co_await std::move(load);
    } catch (const std::exception&) {
      // No card; the listener has seen the error.
    }
  }(std::move(fresh)));

  // The callbacks capture the raw page pointer, so the task is held by the page's own scope rather
  // than detached. Each callback stores its data first and then redraws from it.
  tasks_.spawn(loadInvitationCentre({
      .weeklyLoaded =
          [this](std::vector<json> week) {
            weekly_ = std::move(week);
            timeline_->setWeek(weekly_);
          },
      .previewLoaded =
          [this](std::vector<json> preview, int total) {
            preview_ = std::move(preview);
            total_ = total;
            renderTiles();
          },
  }));
}

// Members are destroyed in reverse order of declaration, so tasks_, declared last, goes before the
// subscription and the data its callbacks write to.
InvitationCentrePage::~InvitationCentrePage() = default;

Gtk::Widget* InvitationCentrePage::buildInvitationsCard() {
  auto* card = inviteCard();
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  head->pack_start(*inviteLabel("我的邀请", "invite-card-title"), Gtk::PACK_EXPAND_WIDGET);
  auto* codeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  codeRow->pack_start(*inviteLabel("我的邀请码：", "invite-code-caption"), Gtk::PACK_SHRINK);
  // Read once while building; nothing on this page updates the label later, so a changed code
  // appears at the next opening.
  code_ = inviteLabel(core::currentUser.invitecode(), "invite-code");
  // A selectable label would take pointer presses for itself, and the tap area around the row
  // could miss them.
  code_->set_selectable(false);
  codeRow->pack_start(*code_, Gtk::PACK_SHRINK);
  auto* copyIcon = Gtk::make_managed<Gtk::Image>();
  copyIcon->set_from_icon_name("edit-copy-symbolic", Gtk::ICON_SIZE_BUTTON);
  copyIcon->set_pixel_size(14);
  copyIcon->get_style_context()->add_class("invite-copy-icon");
  codeRow->pack_start(*copyIcon, Gtk::PACK_SHRINK);
  codeArea_ = Gtk::make_managed<ui::TapArea>(
      [this] { tasks_.spawn(copyInviteText()); }, "复制邀请码");
  codeArea_->setHandCursor(true);
  codeArea_->add(*codeRow);
  head->pack_end(*codeArea_, Gtk::PACK_SHRINK);
  card->pack_start(*head, Gtk::PACK_SHRINK);

  auto* changeRow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  changeCode_ = inviteLink("修改邀请码");
  // The page's own route goes along so that a successful change can close the page under the
  // dialog as well.
  changeCode_->signal_clicked().connect([this] { showChangeInviteCodeDialog(*this, route_); });
  changeRow->pack_end(*changeCode_, Gtk::PACK_SHRINK);
  card->pack_start(*changeRow, Gtk::PACK_SHRINK);

  tilesSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  card->pack_start(*tilesSlot_, Gtk::PACK_SHRINK);
  // Runs here with total_ 0 and an empty preview_; previewLoaded calls it again with the real
  // data.
  renderTiles();

  card->pack_start(*inviteLabel("邀请规则", "invite-rules-title"), Gtk::PACK_SHRINK);
  auto* rules = inviteLabel(kInviteRules, "invite-rules");
  rules->set_line_wrap(true);
  card->pack_start(*rules, Gtk::PACK_SHRINK);
  return card;
}

// Replaces the card rather than updating it. progressRows_ points into the old card, so it is
// emptied at the same time; after nullopt, or JSON that is not an object, there is neither a card
// nor a row.
void InvitationCentrePage::showProgress(const std::optional<json>& progress) {
  if (progressCard_) {
    progressSlot_->remove(*progressCard_);
    delete progressCard_;
    progressCard_ = nullptr;
  }
  progressRows_.clear();
  if (!progress || !progress->is_object()) return;
  progressCard_ = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
  progressCard_->get_style_context()->add_class("invite-card");
  progressCard_->set_size_request(-1, kInviteProgressCardHeight);
  // Each tuple is a title followed by the keys of the current and the target number. With
  // currentNumberDay 30 and targetNumberDay 120, the second row is built from 30 and 120.
  for (auto [title, current, target] :
       {std::tuple{"公测第一阶段进度", "currentNumberTotal", "targetNumberTotal"},
        std::tuple{"今日进度", "currentNumberDay", "targetNumberDay"}}) {
    auto* row = Gtk::make_managed<InviteProgressRow>(title, progressField(*progress, current),
                                                     progressField(*progress, target));
    progressRows_.push_back(row);
    progressCard_->pack_start(*row, Gtk::PACK_SHRINK);
  }
  auto* note = inviteLabel(kInviteProgressNote, "invite-note");
  note->set_line_wrap(true);
  progressCard_->pack_start(*note, Gtk::PACK_SHRINK);
  progressSlot_->pack_start(*progressCard_, Gtk::PACK_SHRINK);
  progressCard_->show_all();
}

std::vector<InviteProgressLook> InvitationCentrePage::progressRows() const {
  std::vector<InviteProgressLook> out;
  for (auto* row : progressRows_) out.push_back(row->look());
  return out;
}

void InvitationCentrePage::renderTiles() {
  for (Gtk::Widget* child : tilesSlot_->get_children()) tilesSlot_->remove(*child), delete child;
  // The old ellipsis tile has just been deleted and the new list may not have one, so without this
  // ellipsisTile() could hand out a dangling pointer.
  ellipsis_ = nullptr;
  tiles_ = invitePreviewTiles(total_, preview_);
  if (tiles_.empty()) {
    tilesSlot_->pack_start(*inviteLabel("暂无邀请", "invite-empty"), Gtk::PACK_SHRINK);
    tilesSlot_->show_all();
    return;
  }
  auto* grid = Gtk::make_managed<Gtk::Grid>();
  grid->set_row_spacing(kInviteTileRowGap);
  grid->set_column_spacing(kInviteTileColumnGap);
  for (int i = 0; i < static_cast<int>(tiles_.size()); ++i) {
    Gtk::Widget* tile = nullptr;
    if (tiles_[i].ellipsis) {
      auto* more = Gtk::make_managed<Gtk::Box>();
      more->get_style_context()->add_class("invite-more-tile");
      more->set_size_request(kInviteTileSize, kInviteTileSize);
      auto* dots = Gtk::make_managed<Gtk::Image>();
      dots->set_from_icon_name("view-more-horizontal-symbolic", Gtk::ICON_SIZE_BUTTON);
      more->set_halign(Gtk::ALIGN_START);
      more->set_valign(Gtk::ALIGN_START);
      more->set_center_widget(*dots);
      ellipsis_ = Gtk::make_managed<ui::TapArea>([this] { showAllInvitations(*this); },
                                                 "全部邀请");
      ellipsis_->setHandCursor(true);
      ellipsis_->add(*more);
      tile = ellipsis_;
    } else {
      tile = ui::buildAvatar(tiles_[i].avatarUrl, kInviteTileSize);
    }
    // Fills the grid row by row: tile 7 goes to column 2 of row 1, since 7 % 5 is 2 and 7 / 5 is
    // 1. The ellipsis takes a place like any avatar.
    grid->attach(*tile, i % kInviteTileColumns, i / kInviteTileColumns);
  }
  tilesSlot_->pack_start(*grid, Gtk::PACK_SHRINK);
  tilesSlot_->show_all();
}

bool InvitationCentrePage::showsNoInvitations() const { return tiles_.empty(); }

// Takes the name and code from the session, not from the label, so the text carries the code held
// at the time of the click.
core::Task<void> InvitationCentrePage::copyInviteText() {
  auto copying = ui::copyText(inviteCopyText(core::currentUser.nickname(),
                                             core::currentUser.invitecode()));
  const bool copied = co_await std::move(copying);
  // A clipboard that failed says so rather than claiming the copy.
  app::showToast(copied ? "复制成功" : "复制失败");
}

// weak_from_this() gives an empty pointer unless a shared_ptr already owns the route, so the
// builder relies on pushDialog having set that up. The container is held by reference and must
// outlive the page.
std::shared_ptr<ui::DialogRoute> showInvitationCentre(Gtk::Widget& context,
                                                      core::Container& container) {
  return ui::pushDialog(
      context,
      [&container](ui::DialogRoute& route) -> Gtk::Widget* {
        return Gtk::make_managed<InvitationCentrePage>(container, route.weak_from_this());
      },
      {.barrierDismissible = true,
       .maxWidth = kInvitationCentreWidth,
       .maxHeight = kInvitationCentreHeight});
}

}  // namespace me
