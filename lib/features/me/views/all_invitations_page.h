// AllInvitationsPage ("全部邀请"): everyone the user has invited, 20 a page, over the whole
// window with a back button; Escape goes back too.
//
//   me::showAllInvitations(widget);
#pragma once

#include <memory>

#include "ui/lists/paged_list_view.h"

namespace Gtk {
class Button;
}

namespace ui {
class DialogRoute;
}

namespace me {

class AllInvitationsPage : public ui::PagedListState {
 public:
  explicit AllInvitationsPage(std::weak_ptr<ui::DialogRoute> route);

  // Whether row `index` (while it has a widget) shows the member badge.
  bool rowShowsBadge(int index) const;
  Gtk::Button* backButton() { return back_; }

 protected:
  core::Task<Rows> fetchPage(int page, int size) override;
  Gtk::Widget* createRowWidget() override;
  void bindRowWidget(Gtk::Widget& row, const nlohmann::json& item, size_t index) override;
  Gtk::Widget* buildAppBar() override;

 private:
  std::weak_ptr<ui::DialogRoute> route_;
  Gtk::Button* back_ = nullptr;
};

std::shared_ptr<ui::DialogRoute> showAllInvitations(Gtk::Widget& context);

}  // namespace me
