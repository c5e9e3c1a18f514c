// InviteRankingPage: the weekly, monthly and all-time rankings of inviters, each shown whole
// in an InviteRankingList.
//
//   me::showInviteRanking(widget);   // 600 by 500, a click outside closes it
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/async/task_scope.h"
#include "ui/lists/paged_list_view.h"

namespace ui {
class DialogRoute;
class TabBarView;
}  // namespace ui

namespace me {

// One ranking: the list it was made from, in one piece (a load-more adds nothing).
class InviteRankingList : public ui::PagedListState {
 public:
  explicit InviteRankingList(std::vector<nlohmann::json> entries);

 protected:
  core::Task<Rows> fetchPage(int page, int size) override;
  Gtk::Widget* buildRow(const nlohmann::json& item, size_t index) override;

 private:
  std::vector<nlohmann::json> entries_;
};

class InviteRankingPage : public Gtk::Box {
 public:
  InviteRankingPage();
  ~InviteRankingPage() override;

  const nlohmann::json& rankData() const { return data_; }
  // Null until the rank answer has come.
  ui::TabBarView* tabs() { return tabs_; }

 private:
  void render();

  nlohmann::json data_ = nlohmann::json::object();
  Gtk::Box* body_ = nullptr;
  ui::TabBarView* tabs_ = nullptr;
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> showInviteRanking(Gtk::Widget& context);

}  // namespace me
