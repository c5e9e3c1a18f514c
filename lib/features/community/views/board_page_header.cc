/*
 * Shows the current board above its posts and redraws it whole on each change instead of patching
 * single widgets. The board subscription and the team toggle both end in rebuild(), which drops
 * the children, resets the cached pointers and lays out the rows that the board's flags allow.
 * Follow, publish and the team's expanded state go through the shared BoardPageActions, whose
 * follow callback changes only the button's sensitivity. Clicks read the current board again when
 * they need its data, so nothing but the widgets is kept between rebuilds.
 */
#include "features/community/views/board_page_header.h"

#include <gtkmm/image.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include "core/state/container.h"
#include "features/chat/forward_dialog.h"
#include "features/community/board_info.h"
#include "features/community/board_page_actions.h"
#include "features/community/community_slots.h"
#include "features/community/views/board_post_list_view.h"
#include "features/community/views/community_home_css.h"
#include "features/community/views/user_card.h"
#include "ui/avatar/avatar.h"

namespace community {

namespace {

constexpr int kHeaderAvatarSize = 64;
constexpr int kHeaderAvatarRadius = 4;
constexpr int kHeaderColumnGap = 15;
constexpr int kOwnerCardAvatar = 32;
constexpr int kManagerCardAvatar = 38;
constexpr int kManagerCardWidth = 70;
// Thumbnail bounds for the 38-pixel manager picture, over three times its drawn size; the wide
// owner card passes none and takes buildAvatar's defaults.
constexpr int kManagerThumb = 120;
constexpr int kTeamCardNameLines = 2;

// Gives "" for a missing key and for any value that is not a string, so {"user_id": 42} reads as
// "" instead of throwing.
std::string teamText(const nlohmann::json& person, const char* key) {
  auto it = person.find(key);
  return it != person.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Gtk::Label* headerLabel(const std::string& text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->get_style_context()->add_class(cssClass);
  label->set_xalign(0);
  return label;
}

// The button is managed, so the container it is packed into owns it, and the click handler goes
// when the button does.
Gtk::Button* headerButton(const std::string& label, const char* cssClass,
                          std::function<void()> tap) {
  auto* button = Gtk::make_managed<Gtk::Button>(label);
  button->get_style_context()->add_class(cssClass);
  button->set_valign(Gtk::ALIGN_CENTER);
  button->signal_clicked().connect(std::move(tap));
  return button;
}

// The pixel size overrides the stock button size, which is how one helper serves both the 14 and
// the 16 pixel icons.
Gtk::Image* headerIcon(const char* name, int size) {
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(size);
  icon->get_style_context()->add_class("community-icon");
  return icon;
}

}  // namespace

// Reads what it needs from `person` during construction and keeps only the user id. The container
// is held by reference and must outlive the card.
BoardTeamCard::BoardTeamCard(core::Container& container, const nlohmann::json& person, Kind kind)
    : container_(container), kind_(kind), userId_(teamText(person, "user_id")) {
  // The event box still receives presses but paints no background of its own, so the styled box
  // inside is what shows.
  set_visible_window(false);
  std::string nickname = teamText(person, "nickname");
  if (nickname.empty()) nickname = "-";
  const bool wide = kind == Kind::ownerWide;
  auto* badge = Gtk::make_managed<Gtk::Label>(kind == Kind::manager ? "管理员" : "板块主");
  badge->get_style_context()->add_class("board-badge");
  // The badge style follows the layout: manager gives "manager", ownerWide gives "owner" and owner
  // gives "owner-on-white". Both owner kinds share the same text.
  badge->get_style_context()->add_class(kind == Kind::manager ? "manager"
                                        : wide                ? "owner"
                                                              : "owner-on-white");
  badge->set_halign(Gtk::ALIGN_CENTER);
  badge->set_valign(Gtk::ALIGN_CENTER);
  auto* name = Gtk::make_managed<Gtk::Label>(nickname);
  name->set_line_wrap(true);
  name->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // The line limit works only on a label that both wraps and ellipsizes, so these four settings
  // belong together.
  name->set_lines(kTeamCardNameLines);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  if (wide) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    row->get_style_context()->add_class("board-owner-card");
    row->pack_start(*ui::buildAvatar(teamText(person, "avatar_url"), kOwnerCardAvatar),
                    Gtk::PACK_SHRINK);
    name->get_style_context()->add_class("board-card-name");
    name->set_margin_start(8);
    name->set_margin_end(6);
    name->set_xalign(0);
    row->pack_start(*name, Gtk::PACK_SHRINK);
    row->pack_start(*badge, Gtk::PACK_SHRINK);
    add(*row);
    // Keeps the wide card at its natural width; the default fill would stretch it across the
    // column.
    set_halign(Gtk::ALIGN_START);
  } else {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    column->set_size_request(kManagerCardWidth, -1);
    column->set_margin_end(4);
    auto* avatar = ui::buildAvatar(teamText(person, "avatar_url"), kManagerCardAvatar,
                                   {.thumbWidth = kManagerThumb, .thumbHeight = kManagerThumb});
    avatar->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*avatar, Gtk::PACK_SHRINK);
    name->get_style_context()->add_class("board-manager-name");
    name->set_justify(Gtk::JUSTIFY_CENTER);
    // A tiny natural width makes a long name wrap inside the 70-pixel column. The column's size
    // request is only a minimum, so without this the name would widen the card.
    name->set_max_width_chars(1);
    name->set_margin_top(5);
    name->set_margin_bottom(2);
    column->pack_start(*name, Gtk::PACK_SHRINK);
    column->pack_start(*badge, Gtk::PACK_SHRINK);
    add(*column);
  }
  show_all();
}

// Handles the primary button only. Returning false passes other buttons on to the parent widgets,
// while true ends the event here. The point is translated from the card to its window, as
// openCard() expects.
bool BoardTeamCard::on_button_press_event(GdkEventButton* event) {
  if (event->button != 1) return false;
  int wx = 0, wy = 0;
  translate_coordinates(*get_toplevel(), static_cast<int>(event->x), static_cast<int>(event->y),
                        wx, wy);
  openCard(wx, wy);
  return true;
}

// Takes the same path as a left click but needs no event: a card 70 wide and 90 high is pressed at
// (35, 45), then translated to the window. The card must already be laid out in a window for the
// point to mean anything.
void BoardTeamCard::press() {
  int wx = 0, wy = 0;
  translate_coordinates(*get_toplevel(), get_allocated_width() / 2, get_allocated_height() / 2,
                        wx, wy);
  openCard(wx, wy);
}

void BoardTeamCard::openCard(int x, int y) { showUserCard(container_, *this, x, y, userId_); }

// The handlers capture `this`, so each has to end with the header: the subscription is a member,
// and the destructor clears the follow callback. The closing rebuild() draws the board that is
// already current.
BoardHeader::BoardHeader(core::Container& container, std::shared_ptr<BoardPageActions> actions)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), container_(container), actions_(std::move(actions)) {
  ensureCommunityTabCss();
  board_ = container_.get(currentBoardProvider)->listen([this](const BoardInfo&) { rebuild(); });
  // Assigned rather than added, so one BoardPageActions reports to one header at a time. The null
  // check covers the time when no board is shown. Asking by the current id keeps a request for
  // another board from disabling this button.
  actions_->onFollowChange = [this] {
    if (follow_) {
      const std::int64_t id = container_.get(currentBoardProvider)->state().id;
      follow_->set_sensitive(!actions_->followInFlight(id));
    }
  };
  rebuild();
}

// The actions are shared and may outlive the header, so the callback must not keep pointing at it.
BoardHeader::~BoardHeader() { actions_->onFollowChange = nullptr; }

// Starts from nothing on every call. The managed children go when removed, so every pointer to
// them is reset before anything can return early; the accessors then give null for parts that were
// not built.
void BoardHeader::rebuild() {
  for (Gtk::Widget* child : get_children()) remove(*child);
  follow_ = share_ = publish_ = teamToggle_ = members_ = nullptr;
  note_ = memberCount_ = nullptr;
  cards_.clear();
  teamScrolls_ = false;
  get_style_context()->remove_class("board-header");
  const BoardInfo board = container_.get(currentBoardProvider)->state();
  // Id 0 means no board: the header stays empty, and its style class is already off, so no bare
  // styled strip remains.
  if (board.id == 0) return;
  get_style_context()->add_class("board-header");
  const BoardHeaderFlags flags = boardHeaderFlags(board);

  auto* avatar = ui::buildAvatarImage(board.avatar, kHeaderAvatarSize, kHeaderAvatarRadius);
  avatar->set_valign(Gtk::ALIGN_START);
  pack_start(*avatar, Gtk::PACK_SHRINK);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  column->set_margin_start(kHeaderColumnGap);
  pack_start(*column, Gtk::PACK_EXPAND_WIDGET);

  auto* first = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  first->pack_start(*headerLabel(board.name, "board-header-name"), Gtk::PACK_SHRINK);
  const bool followed = board.isFollowed == "1";
  follow_ = headerButton(followed ? "已关注" : "关注", "board-follow",
                         [this] { actions_->toggleBoardFollow(); });
  if (followed) follow_->get_style_context()->add_class("followed");
  follow_->set_margin_start(12);
  // A rebuild during a follow request makes a fresh button, which would be clickable again if the
  // pending state were not applied here.
  follow_->set_sensitive(!actions_->followInFlight(board.id));
  first->pack_start(*follow_, Gtk::PACK_SHRINK);
  // Packed from the end, so the first one in is the rightmost: publish sits at the edge with share
  // to its left, and share takes the edge when publishing is not allowed.
  if (flags.mayPublish) {
    publish_ = headerButton("发文章", "board-action",
                            [this] { actions_->openPostComposerForBoard(); });
    first->pack_end(*publish_, Gtk::PACK_SHRINK);
  }
  share_ = headerButton("分享", "board-action", [this] { openShare(); });
  share_->set_margin_end(10);
  first->pack_end(*share_, Gtk::PACK_SHRINK);
  column->pack_start(*first, Gtk::PACK_SHRINK);

  if (flags.restricted) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
    row->set_margin_top(12);
    auto* info = headerIcon("dialog-information-symbolic", 14);
    info->get_style_context()->add_class("muted");
    row->pack_start(*info, Gtk::PACK_SHRINK);
    note_ = headerLabel("本板块仅允许板块主发布文章", "board-note");
    row->pack_start(*note_, Gtk::PACK_SHRINK);
    column->pack_start(*row, Gtk::PACK_SHRINK);
  }

  auto* third = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  third->set_margin_top(15);
  if (flags.hasTeam) {
    teamToggle_ = Gtk::make_managed<Gtk::Button>();
    teamToggle_->set_relief(Gtk::RELIEF_NONE);
    auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    inner->pack_start(*headerLabel("管理团队", "board-team"), Gtk::PACK_SHRINK);
    // The arrow is chosen once, while building, so the toggle has to rebuild to turn it.
    inner->pack_start(*headerIcon(actions_->teamExpanded() ? "pan-up-symbolic" : "pan-down-symbolic",
                                  16),
                      Gtk::PACK_SHRINK);
    teamToggle_->add(*inner);
    teamToggle_->set_tooltip_text("管理团队");
    teamToggle_->signal_clicked().connect([this] {
      // The expanded flag lives in the actions, not in the widgets, and so survives the rebuild
      // that follows.
      actions_->setTeamExpanded(!actions_->teamExpanded());
      rebuild();
    });
    teamToggle_->set_margin_end(16);
    third->pack_start(*teamToggle_, Gtk::PACK_SHRINK);
  }
  auto* counts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  counts->set_valign(Gtk::ALIGN_CENTER);
  counts->pack_start(*headerLabel("关注", "board-team"), Gtk::PACK_SHRINK);
  memberCount_ = headerLabel(std::to_string(board.memberNum), "board-team");
  counts->pack_start(*memberCount_, Gtk::PACK_SHRINK);
  // The creator gets the count wrapped in a button that opens the members; everyone else gets the
  // same box as plain text. The box can have only one parent, so it goes into either the button or
  // the row.
  if (flags.isCreator) {
    members_ = Gtk::make_managed<Gtk::Button>();
    members_->set_relief(Gtk::RELIEF_NONE);
    counts->pack_start(*headerIcon("go-next-symbolic", 16), Gtk::PACK_SHRINK);
    members_->add(*counts);
    members_->set_tooltip_text("板块成员");
    members_->signal_clicked().connect([this] { openMembers(); });
    third->pack_start(*members_, Gtk::PACK_SHRINK);
  } else {
    third->pack_start(*counts, Gtk::PACK_SHRINK);
  }
  column->pack_start(*third, Gtk::PACK_SHRINK);

  // The expanded flag is not tied to a board here, so hasTeam is checked too before any cards are
  // built.
  if (actions_->teamExpanded() && flags.hasTeam) {
    // A missing or wrongly typed creator becomes an empty object, and managers an empty array, so
    // the code below tests only for emptiness.
    const nlohmann::json creator =
        board.baCreater && board.baCreater->is_object() ? *board.baCreater : nlohmann::json::object();
    const nlohmann::json managers =
        board.baMangers && board.baMangers->is_array() ? *board.baMangers : nlohmann::json::array();
    // A creator without managers gets the single wide card. With two managers the same creator
    // gets the narrow card, first of three in a scrolling row, and teamScrolls_ is set.
    if (!creator.empty() && managers.empty()) {
      auto* card = Gtk::make_managed<BoardTeamCard>(container_, creator, BoardTeamCard::Kind::ownerWide);
      card->set_margin_top(8);
      cards_.push_back(card);
      column->pack_start(*card, Gtk::PACK_SHRINK);
    } else {
      teamScrolls_ = true;
      auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
      scroller->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
      scroller->set_margin_top(8);
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
      if (!creator.empty()) {
        cards_.push_back(
            Gtk::make_managed<BoardTeamCard>(container_, creator, BoardTeamCard::Kind::owner));
        row->pack_start(*cards_.back(), Gtk::PACK_SHRINK);
      }
      for (const nlohmann::json& manager : managers) {
        // Entries that are not objects are skipped, so [{...}, null, {...}] gives two manager
        // cards.
        if (!manager.is_object()) continue;
        cards_.push_back(
            Gtk::make_managed<BoardTeamCard>(container_, manager, BoardTeamCard::Kind::manager));
        row->pack_start(*cards_.back(), Gtk::PACK_SHRINK);
      }
      scroller->add(*row);
      // With vertical scrolling off, this lets the row's full height through, so names of two
      // lines are not squeezed.
      scroller->set_propagate_natural_height(true);
      column->pack_start(*scroller, Gtk::PACK_SHRINK);
    }
  }
  // New GTK 3 widgets start hidden, so each rebuild has to show them.
  show_all();
}

void BoardHeader::openShare() {
  const std::int64_t id = container_.get(currentBoardProvider)->state().id;
  chat::pushForwardDialog(*this, container_, chat::ForwardArgs{.baId = id});
}

// Does nothing while no handler is set in the slot. The four fields are the short form of a board
// that pushBoardMembers takes.
void BoardHeader::openMembers() {
  auto& slot = communitySlots().boardMembers;
  if (!slot) return;
  const BoardInfo board = container_.get(currentBoardProvider)->state();
  slot(*this, nlohmann::json{{"id", board.id},
                             {"createBy", board.createBy},
                             {"name", board.name},
                             {"memberNum", board.memberNum}});
}

// The header keeps its own height and the posts take the rest. The actions are handed on to the
// header; the page keeps no reference to them.
BoardPage::BoardPage(core::Container& container, std::shared_ptr<BoardPageActions> actions)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  header_ = Gtk::make_managed<BoardHeader>(container, std::move(actions));
  posts_ = Gtk::make_managed<BoardPostList>(container);
  pack_start(*header_, Gtk::PACK_SHRINK);
  pack_start(*posts_, Gtk::PACK_EXPAND_WIDGET);
  show_all();
}

}  // namespace community
