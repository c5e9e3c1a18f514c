// The console's rows on the kit's pull-to-refresh list: the bots arrive in one answer, so
// the list has one page; a pull runs the console's load.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/async/task.h"
#include "ui/lists/paged_list_view.h"

namespace bots {

class MyBotsList : public ui::PagedListState {
 public:
  using Refresh = std::function<core::Task<std::vector<nlohmann::json>>()>;
  using OnTap = std::function<void(const nlohmann::json& record)>;

  // `shown`: the rows the console holds now, for the first fill.
  MyBotsList(std::function<std::vector<nlohmann::json>()> shown, Refresh refresh, OnTap onTap);

  // The row card of record `index`, or null.
  Gtk::Widget* rowCard(int index) const { return rowWidget(index); }

 protected:
  core::Task<Rows> fetchPage(int page, int size) override;
  Gtk::Widget* buildRow(const nlohmann::json& item, size_t index) override;

 private:
  void endFooter();

  std::function<std::vector<nlohmann::json>()> shown_;
  Refresh refresh_;
  OnTap onTap_;
  bool filled_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// One bot's row card: avatar, nickname, introduction when there is one, arrow.
Gtk::Widget* buildBotRow(const nlohmann::json& record, std::function<void()> onTap);

}  // namespace bots
