// InvitationCentrePage ("栎桥中心"): the progress of the public test, this week's top five
// inviters, the user's own code with its invitation text, the invitees and the rules; it
// leads to the rankings, the full invitation list and the two code dialogs.
//
//   me::showInvitationCentre(widget, container);   // 600 by 500, a click outside closes it
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <array>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/async/task_scope.h"
#include "core/state/subscription.h"
#include "features/me/invitation.h"

namespace Gtk {
class Button;
class Grid;
class ScrolledWindow;
}  // namespace Gtk

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
class TapArea;
}  // namespace ui

namespace me {

inline constexpr int kInvitationCentreWidth = 600;
inline constexpr int kInvitationCentreHeight = 500;

// A progress row: the label line, the bar with its percentage, the target with "人".
class InviteProgressRow : public Gtk::Box {
 public:
  InviteProgressRow(const std::string& title, std::int64_t current, std::int64_t target);
  const InviteProgressLook& look() const { return look_; }

 private:
  bool drawBar(const Cairo::RefPtr<Cairo::Context>& cr);

  InviteProgressLook look_;
  Gtk::DrawingArea bar_;
};

// The five rows of this week's ranking, joined by a line from avatar to avatar.
class WeeklyRankTimeline : public Gtk::Box {
 public:
  WeeklyRankTimeline();
  void setWeek(const std::vector<nlohmann::json>& week);
  const std::array<WeeklyRankRow, kWeeklyRankRows>& rows() const { return rows_; }
  int connectorCount() const { return connectors_; }

 private:
  std::array<WeeklyRankRow, kWeeklyRankRows> rows_;
  int connectors_ = 0;
};

class InvitationCentrePage : public Gtk::Box {
 public:
  // `route`: the centre's own dialog, which a code change closes.
  InvitationCentrePage(core::Container& container, std::weak_ptr<ui::DialogRoute> route);
  ~InvitationCentrePage() override;

  // What the page shows, for tests.
  const std::vector<nlohmann::json>& weeklyRanking() const { return weekly_; }
  const std::vector<nlohmann::json>& preview() const { return preview_; }
  int invitationTotal() const { return total_; }
  bool showsProgressCard() const { return progressCard_ != nullptr; }
  std::vector<InviteProgressLook> progressRows() const;
  WeeklyRankTimeline& timeline() { return *timeline_; }
  const std::vector<InvitePreviewTile>& tiles() const { return tiles_; }
  bool showsNoInvitations() const;
  std::string shownCode() const { return code_->get_text(); }
  ui::TapArea& codeArea() { return *codeArea_; }
  ui::TapArea* ellipsisTile() { return ellipsis_; }
  Gtk::Button& viewAllButton() { return *viewAll_; }
  Gtk::Button& changeCodeButton() { return *changeCode_; }
  Gtk::Button& enterCodeButton() { return *enterCode_; }
  Gtk::ScrolledWindow& scroller() { return *scroller_; }

  // Puts the invitation text on the clipboard and says so.
  core::Task<void> copyInviteText();

 private:
  void showProgress(const std::optional<nlohmann::json>& progress);
  void renderTiles();
  Gtk::Widget* buildInvitationsCard();

  core::Container& container_;
  std::weak_ptr<ui::DialogRoute> route_;
  std::vector<nlohmann::json> weekly_;
  std::vector<nlohmann::json> preview_;
  int total_ = 0;
  std::vector<InvitePreviewTile> tiles_;
  core::Subscription progressSubscription_;

  Gtk::ScrolledWindow* scroller_ = nullptr;
  Gtk::Box* progressSlot_ = nullptr;
  Gtk::Box* progressCard_ = nullptr;
  std::vector<InviteProgressRow*> progressRows_;
  WeeklyRankTimeline* timeline_ = nullptr;
  Gtk::Label* code_ = nullptr;
  ui::TapArea* codeArea_ = nullptr;
  Gtk::Box* tilesSlot_ = nullptr;
  ui::TapArea* ellipsis_ = nullptr;
  Gtk::Button* viewAll_ = nullptr;
  Gtk::Button* changeCode_ = nullptr;
  Gtk::Button* enterCode_ = nullptr;
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> showInvitationCentre(Gtk::Widget& context,
                                                      core::Container& container);

}  // namespace me
