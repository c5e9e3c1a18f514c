// MembershipPage: the user's membership as the service's record says it, the plans of this
// platform in a strip with arrows, and the member benefits. The client sells nothing: the
// "开通"/"续费" button only says so.
//
//   me::showMembershipDialog(widget, container);   // 600 by 500, a click outside closes it
#pragma once

#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/async/task_scope.h"
#include "core/proto/user.pb.h"
#include "core/state/subscription.h"
#include "features/me/membership.h"

namespace Gtk {
class Button;
class Grid;
class Image;
class Label;
class ScrolledWindow;
}  // namespace Gtk

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
}

namespace me {

class MembershipPage : public Gtk::Box {
 public:
  explicit MembershipPage(core::Container& container);
  ~MembershipPage() override;

  // What the page shows, for tests.
  bool showsContent() const;
  std::string stateLine() const;  // "" when none
  std::string actionLabel() const;
  const std::vector<nlohmann::json>& plans() const { return plans_; }
  const std::vector<nlohmann::json>& benefits() const { return benefits_; }
  int selectedPlan() const { return selected_; }
  const PlanStripScroll& stripScroll() const { return scroll_; }
  bool leftArrowShown() const;
  bool rightArrowShown() const;
  Gtk::Adjustment& stripAdjustment();
  Gtk::Button& actionButton() { return *action_; }
  Gtk::Button& leftArrow() { return *leftArrow_; }
  Gtk::Button& rightArrow() { return *rightArrow_; }
  // The price texts of plan `index` (the struck-through one "" when not shown).
  std::pair<std::string, std::string> priceTexts(int index) const;
  int benefitTiles() const;
  void selectPlan(int index);

 private:
  void showUser(const proto::User& user);
  void renderPlans();
  void renderBenefits();
  void stripMoved();
  void showArrows();
  void jumpTo(double target);
  Gtk::Widget* buildHeader();
  Gtk::Widget* buildPlanCard(const nlohmann::json& plan, int index);

  core::Container& container_;
  core::Subscription userSubscription_;
  std::vector<nlohmann::json> plans_;
  std::vector<nlohmann::json> benefits_;
  int selected_ = 0;
  PlanStripScroll scroll_;

  Gtk::Box* content_ = nullptr;
  Gtk::Box* avatarSlot_ = nullptr;
  std::string avatarUrl_;
  bool avatarShown_ = false;
  Gtk::Label* nickname_ = nullptr;
  Gtk::Label* state_ = nullptr;
  Gtk::Button* action_ = nullptr;
  Gtk::ScrolledWindow* strip_ = nullptr;
  Gtk::Box* cards_ = nullptr;
  std::vector<Gtk::Box*> planCards_;
  std::vector<Gtk::Image*> planChecks_;
  Gtk::Button* leftArrow_ = nullptr;
  Gtk::Button* rightArrow_ = nullptr;
  Gtk::Grid* benefitsGrid_ = nullptr;
  int benefitTiles_ = 0;
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> showMembershipDialog(Gtk::Widget& context,
                                                      core::Container& container);

}  // namespace me
