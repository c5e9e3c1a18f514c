// ChooseBotSheet ("选择机器人"): the user's bots to forward; a tap chooses one, switches
// forwarding off and closes the sheet.
//
//   bots::openChooseBotSheet(anyWidgetInWindow, container);
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "ui/dialogs/dialog_host.h"

namespace Gtk {
class Stack;
}
namespace core {
class Container;
}

namespace bots {

inline constexpr int kChooseBotSheetWidth = 360;
inline constexpr int kChooseBotSheetHeight = 420;

class ChooseBotSheet : public Gtk::Box {
 public:
  ChooseBotSheet(ui::DialogRoute& route, core::Container& container);
  ~ChooseBotSheet() override;

  // The bots of getBotGroupList; a refusal shows its msg in a toast and leaves the list empty.
  core::Task<void> loadPickableBots();
  // Chooses the record's bot (forwarding goes off) and closes the sheet.
  void pickForwardBot(const nlohmann::json& record);

  bool loading() const { return loading_; }
  const std::vector<nlohmann::json>& bots() const { return bots_; }

 private:
  void showRows();

  std::weak_ptr<ui::DialogRoute> route_;
  core::Container& container_;
  std::vector<nlohmann::json> bots_;
  bool loading_ = true;
  Gtk::Stack* stack_ = nullptr;
  Gtk::Box* rows_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  core::TaskScope tasks_;
};

std::shared_ptr<ui::DialogRoute> openChooseBotSheet(Gtk::Widget& context,
                                                    core::Container& container);

}  // namespace bots
