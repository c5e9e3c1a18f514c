/*
 * Builds the community tab and keeps it in step with two shared values: communityViewProvider
 * picks the page in the pane, communitySearchOpenProvider opens or closes the search panel. The
 * search button just writes its provider; listeners then call showPane() or showSearch(), so
 * changes made elsewhere take the same path. Choosing a board closes the search and goes through
 * the controller's openBoard(). Pages in the pane, search panel and drawer are owned by unique_ptr
 * and must leave their container before they are reset, while the board lists are managed by the
 * stack and stay.
 */
#include "features/community/views/community_home_page.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include "app/home/home_registry.h"
#include "app/home/placeholders.h"
#include "app/neighbours/community_view.h"
#include "core/state/container.h"
#include "features/community/board_info.h"
#include "features/community/board_open.h"
#include "features/community/board_page_actions.h"
#include "features/community/community_slots.h"
#include "features/community/my_community_list.h"
#include "features/community/views/board_page_header.h"
#include "features/community/views/community_home_css.h"
#include "features/community/views/my_community_page.h"

namespace community {

namespace {

constexpr int kCommunityHeaderTop = 10;
constexpr int kCommunityHeaderStart = 14;
constexpr int kCommunityHeaderEnd = 10;
constexpr int kCommunitySearchIcon = 20;
constexpr int kCommunitySearchButton = 32;

// label serves as both the button text and the stack page's title; kind tells MyCommunityPage
// which boards to list.
struct CommunityTab {
  const char* label;
  int kind;
};
// Position is the tab index: tabs_ and lists_ run parallel to this array, so their size in the
// header must change with it.
constexpr std::array<CommunityTab, 4> kCommunityTabs = {
    {{"热门", kPopularBoards}, {"全部", kAllBoards}, {"关注", kFollowedBoards}, {"我的", kOwnBoards}}};

// Names for the placeholder shown when no pane is registered for a view; nullptr for any other
// view leaves the pane empty.
const char* communityPaneLabel(int view) {
  switch (view) {
    case kCommunityMyPosts:
      return "我的文章";
    case kCommunityCollectedPosts:
      return "我的收藏";
    case kCommunityRewardRecords:
      return "打赏记录";
    case kCommunityBlockedAuthors:
      return "屏蔽用户";
    default:
      return nullptr;
  }
}

}  // namespace

CommunityHomePage::CommunityHomePage(core::Container& container)
    : container_(container), controller_(std::make_unique<CommunityHomeController>(container)) {
  ensureCommunityTabCss();
  set_visible_window(false);
  actions_ = std::make_shared<BoardPageActions>(container_, [this](std::int64_t id) {
    controller_->openBoard(nlohmann::json{{"id", id}}).detach();
  });

  // The column.
  column_.get_style_context()->add_class("community-column");
  column_.set_size_request(kCommunityColumnWidth, -1);
  column_.set_margin_top(0);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  header->set_margin_top(kCommunityHeaderTop);
  header->set_margin_start(kCommunityHeaderStart);
  header->set_margin_end(kCommunityHeaderEnd);
  auto* title = Gtk::make_managed<Gtk::Label>("栎桥社区");
  title->get_style_context()->add_class("community-title");
  header->pack_start(*title, Gtk::PACK_SHRINK);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("system-search-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(kCommunitySearchIcon);
  icon->get_style_context()->add_class("community-icon");
  search_.add(*icon);
  search_.set_relief(Gtk::RELIEF_NONE);
  search_.set_size_request(kCommunitySearchButton, kCommunitySearchButton);
  search_.set_tooltip_text("搜索");
  // Flips the shared value and nothing else; showSearch() follows from the listener set up below.
  search_.signal_clicked().connect([this] {
    auto open = container_.get(communitySearchOpenProvider);
    open->set(!open->get());
  });
  header->pack_end(search_, Gtk::PACK_SHRINK);
  column_.pack_start(*header, Gtk::PACK_SHRINK);
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  bar->set_homogeneous(true);
  for (std::size_t i = 0; i < kCommunityTabs.size(); ++i) {
    auto* tab = Gtk::make_managed<Gtk::Button>(kCommunityTabs[i].label);
    tab->set_relief(Gtk::RELIEF_NONE);
    tab->get_style_context()->add_class("community-tab");
    tab->signal_clicked().connect([this, i] { selectTab(static_cast<int>(i)); });
    // The label alone carries the line: the button is as wide as its share.
    tab->set_halign(Gtk::ALIGN_CENTER);
    tabs_[i] = tab;
    bar->pack_start(*tab, Gtk::PACK_EXPAND_WIDGET);
  }
  column_.pack_start(*bar, Gtk::PACK_SHRINK);
  auto* divider = Gtk::make_managed<Gtk::Box>();
  divider->get_style_context()->add_class("community-tab-divider");
  column_.pack_start(*divider, Gtk::PACK_SHRINK);
  tabViews_.set_vexpand(true);
  column_.pack_start(tabViews_, Gtk::PACK_EXPAND_WIDGET);
  body_.pack_start(column_, Gtk::PACK_SHRINK);

  // The pane.
  pane_.get_style_context()->add_class("community-pane");
  pane_.add(paneBox_);
  pane_.set_hexpand(true);
  body_.pack_start(pane_, Gtk::PACK_EXPAND_WIDGET);
  root_.add(body_);

  // The drawer and the barrier beside it.
  drawerBarrier_.set_visible_window(false);
  // Kept out of show_all(), which would otherwise open the barrier and drawer with the page;
  // openDrawer() shows them itself.
  drawerBarrier_.set_no_show_all(true);
  drawerBarrier_.signal_button_press_event().connect([this](GdkEventButton*) {
    closeDrawer();
    return true;
  });
  // Overlays stack in the order added: the barrier goes in first so the drawer lies above it and
  // still gets its own clicks.
  root_.add_overlay(drawerBarrier_);
  drawer_.get_style_context()->add_class("community-drawer");
  drawer_.set_size_request(kCommunityDrawerWidth, -1);
  drawer_.set_halign(Gtk::ALIGN_END);
  drawer_.set_no_show_all(true);
  root_.add_overlay(drawer_);
  add(root_);

  edgeDrag_ = Gtk::GestureDrag::create(*this);
  // The capture phase lets the gesture see the press before the buttons and lists under the
  // pointer do.
  edgeDrag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  edgeDrag_->signal_drag_begin().connect([this](double x, double) {
    // Denying leaves the press to the widgets below. With a page 1000 wide, a press at x 975 is
    // denied and one at 976 may become a drawer drag.
    if (drawerOpen_ || x < get_allocated_width() - kCommunityDrawerEdge)
      edgeDrag_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
  });
  edgeDrag_->signal_drag_update().connect([this](double dx, double) {
    double x = 0, y = 0;
    // dx is negative towards the left, so -dx >= 40 means at least 40 pixels inwards; claiming
    // then cancels the press for the widgets below.
    if (edgeDrag_->get_start_point(x, y) && -dx >= kCommunityDrawerDrag) {
      edgeDrag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
      dragged(x, dx);
    }
  });
  drawerDrag_ = Gtk::GestureDrag::create(drawer_);
  drawerDrag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drawerDrag_->signal_drag_update().connect([this](double dx, double) {
    if (dx >= kCommunityDrawerDrag) {
      drawerDrag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
      closeDrawer();
    }
  });

  show_all();
  view_ = container_.get(app::communityViewProvider)->listen([this](const int& v) { showPane(v); });
  searchOpen_ = container_.get(communitySearchOpenProvider)->listen([this](const bool& open) {
    showSearch(open);
  });
  showPane(container_.get(app::communityViewProvider)->get());
  showSearch(container_.get(communitySearchOpenProvider)->get());
  selectTab(0);
}

CommunityHomePage::~CommunityHomePage() {
  // Ends the subscriptions first, so no provider change can call showPane() or showSearch() while
  // the pages are being removed.
  view_ = {};
  searchOpen_ = {};
  // The pages go before the widgets that hold them.
  if (searchPanel_) pane_.Gtk::Container::remove(*searchPanel_);
  if (paneChild_) paneBox_.remove(*paneChild_);
  if (drawerPage_) drawer_.remove(*drawerPage_);
}

// An index out of range or already selected changes nothing. selected_ starts at -1, so the
// constructor's selectTab(0) does go through and builds the first list.
void CommunityHomePage::selectTab(int index) {
  if (index < 0 || index >= static_cast<int>(tabs_.size()) || index == selected_) return;
  selected_ = index;
  const auto at = static_cast<std::size_t>(index);
  if (!lists_[at]) {
    lists_[at] = Gtk::make_managed<MyCommunityPage>(
        container_, kCommunityTabs[at].kind, [this](nlohmann::json board) { chooseBoard(std::move(board)); });
    tabViews_.add(*lists_[at], kCommunityTabs[at].label);
    // A GtkStack switches only to a visible child, and the constructor's show_all() ran before
    // this list existed.
    lists_[at]->show();
  }
  tabViews_.set_visible_child(*lists_[at]);
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    auto style = tabs_[i]->get_style_context();
    if (i == at)
      style->add_class("selected");
    else
      style->remove_class("selected");
  }
}

void CommunityHomePage::chooseBoard(nlohmann::json board) {
  // Closed first, since the search panel would cover the board page.
  container_.get(communitySearchOpenProvider)->set(false);
  controller_->openBoard(std::move(board)).detach();
}

// Tries the board page, then a registered pane, then a named placeholder; a view that matches none
// leaves the pane empty.
void CommunityHomePage::showPane(int view) {
  // The same view keeps its page; 2 and 3 are different views, so each gets a fresh list.
  if (view == shownView_) return;
  shownView_ = view;
  if (paneChild_) paneBox_.remove(*paneChild_);
  // Borrowed from paneChild_, so it is cleared before the page is destroyed.
  boardPage_ = nullptr;
  paneChild_.reset();
  if (view == app::kCommunityBoardPage) {
    auto page = std::make_unique<BoardPage>(container_, actions_);
    // Taken before the move, after which page is null.
    boardPage_ = page.get();
    paneChild_ = std::move(page);
  } else if (const app::PageBuilder* build = communityPane(view)) {
    paneChild_ = (*build)(container_);
  } else if (const char* label = communityPaneLabel(view)) {
    paneChild_ = std::make_unique<app::PlaceholderPage>(label);
  }
  if (paneChild_) {
    paneBox_.pack_start(*paneChild_, Gtk::PACK_EXPAND_WIDGET);
    paneChild_->show();
  }
}

void CommunityHomePage::showSearch(bool open) {
  if (!open) {
    if (searchPanel_) {
      // Gtk::Bin declares a remove() without arguments that hides the container's, hence the
      // qualified call.
      pane_.Gtk::Container::remove(*searchPanel_);
      searchPanel_.reset();
    }
    return;
  }
  if (searchPanel_) return;
  const app::RegisteredPage* page = app::registeredOverlay(kCommunitySearchOverlay);
  searchPanel_ = page ? page->build(container_) : std::make_unique<app::PlaceholderPage>("搜索");
  // As large as the pane it lies over.
  searchPanel_->set_halign(Gtk::ALIGN_FILL);
  searchPanel_->set_valign(Gtk::ALIGN_FILL);
  pane_.add_overlay(*searchPanel_);
  searchPanel_->show();
}

void CommunityHomePage::openDrawer() {
  if (drawerOpen_) return;
  drawerOpen_ = true;
  const app::RegisteredPage* page = app::registeredEndDrawerPage(kBoardGroupsDrawer);
  drawerPage_ = page ? page->build(container_) : std::make_unique<app::PlaceholderPage>("相关群聊");
  drawer_.pack_start(*drawerPage_, Gtk::PACK_EXPAND_WIDGET);
  drawerPage_->show();
  drawerBarrier_.show();
  drawer_.show();
}

void CommunityHomePage::closeDrawer() {
  if (!drawerOpen_) return;
  drawerOpen_ = false;
  drawer_.hide();
  drawerBarrier_.hide();
  // The page inside goes with the drawer; the next opening builds it for the board then.
  if (drawerPage_) {
    drawer_.remove(*drawerPage_);
    drawerPage_.reset();
  }
}

// Checks edge and distance again because it can be called without the gesture. At width 1000, a
// start at 980 with dx -40 opens the drawer and -39 does nothing. Later updates of the same drag
// change nothing, as the drawer is open and dx is still negative.
void CommunityHomePage::dragged(double startX, double dx) {
  if (!drawerOpen_ && startX >= get_allocated_width() - kCommunityDrawerEdge &&
      -dx >= kCommunityDrawerDrag)
    openDrawer();
  else if (drawerOpen_ && dx >= kCommunityDrawerDrag)
    closeDrawer();
}

}  // namespace community
