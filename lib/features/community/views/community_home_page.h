// CommunityHomePage: the community tab. A 260-pixel column (title, the search toggle and the
// four board lists "热门", "全部", "关注", "我的", each built when first chosen and kept
// while the page lives) beside the pane that communityViewProvider selects (1 the board
// page; 2, 3, 5 and 6 the registered panes). The search panel lies over the pane while
// communitySearchOpenProvider is true; the current board's related groups lie in a drawer
// at the right, opened by a drag from the right edge and closed by a click beside it or a
// drag back. It owns the board-open controller. Main loop only.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/overlay.h>
#include <gtkmm/stack.h>

#include <array>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace community {

class BoardPage;
class BoardPageActions;
class CommunityHomeController;
class MyCommunityPage;

inline constexpr int kCommunityColumnWidth = 260;
inline constexpr int kCommunityDrawerWidth = 300;
// A drag that starts this close to the right edge and goes this far opens the drawer.
inline constexpr int kCommunityDrawerEdge = 24;
inline constexpr int kCommunityDrawerDrag = 40;

class CommunityHomePage : public Gtk::EventBox {
 public:
  explicit CommunityHomePage(core::Container& container);
  ~CommunityHomePage() override;

  int selectedTab() const { return selected_; }
  void selectTab(int index);
  Gtk::Button& tabButton(int index) { return *tabs_.at(static_cast<std::size_t>(index)); }
  // Null until its tab was first chosen.
  MyCommunityPage* boardList(int index) const { return lists_.at(static_cast<std::size_t>(index)); }
  Gtk::Button& searchButton() { return search_; }
  // The pane's page: the board page while the view is 1, else null.
  BoardPage* boardPage() const { return boardPage_; }
  Gtk::Widget* paneChild() const { return paneChild_.get(); }
  Gtk::Widget* searchPanel() const { return searchPanel_.get(); }
  Gtk::Widget* drawerPage() const { return drawerPage_.get(); }
  BoardPageActions& actions() { return *actions_; }
  CommunityHomeController& controller() { return *controller_; }

  // The drawer: what a drag from the right edge, a drag back and a click beside it do.
  bool drawerOpen() const { return drawerOpen_; }
  void openDrawer();
  void closeDrawer();
  // A drag from `startX` (in the page) by `dx`, as the pointer gesture reports it.
  void dragged(double startX, double dx);

 private:
  void chooseBoard(nlohmann::json board);
  void showPane(int view);
  void showSearch(bool open);

  core::Container& container_;
  std::unique_ptr<CommunityHomeController> controller_;
  std::shared_ptr<BoardPageActions> actions_;
  Gtk::Overlay root_;
  Gtk::Box body_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button search_;
  std::array<Gtk::Button*, 4> tabs_{};
  std::array<MyCommunityPage*, 4> lists_{};
  Gtk::Stack tabViews_;
  int selected_ = -1;
  Gtk::Overlay pane_;
  Gtk::Box paneBox_{Gtk::ORIENTATION_VERTICAL};
  std::unique_ptr<Gtk::Widget> paneChild_;
  BoardPage* boardPage_ = nullptr;
  int shownView_ = -1;
  std::unique_ptr<Gtk::Widget> searchPanel_;
  std::unique_ptr<Gtk::Widget> drawerPage_;
  Gtk::EventBox drawerBarrier_;
  Gtk::Box drawer_{Gtk::ORIENTATION_VERTICAL};
  bool drawerOpen_ = false;
  Glib::RefPtr<Gtk::GestureDrag> edgeDrag_;
  Glib::RefPtr<Gtk::GestureDrag> drawerDrag_;
  core::Subscription view_;
  core::Subscription searchOpen_;
};

}  // namespace community
