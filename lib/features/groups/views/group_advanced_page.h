// GroupAdvancedSettingsPage ("高级管理"): the view beside the chat information page of a
// group under the key groupAdvanced, for its owner and administrators: the member-list and
// cloud-disk switches (they follow the group's ChatInfo), the shop entry position (fetched
// each time the page is made, chosen in a bottom sheet) and, for the owner, "转让群主". The
// back arrow empties the first-level key. Main loop only.
#pragma once

#include <gtkmm/box.h>

#include <memory>
#include <string>

#include "core/async/task_scope.h"
#include "core/state/subscription.h"

namespace core {
class Container;
}

namespace groups {

inline constexpr int kGroupSidePageWidth = 300;
inline constexpr char kShopEntrySheetTitle[] = "群商店入口位置";

class GroupAdvancedSettingsPage : public Gtk::Box {
 public:
  GroupAdvancedSettingsPage(core::Container& container, std::string chatId);
  ~GroupAdvancedSettingsPage() override;

  int shopEntryPosition() const { return position_; }
  // The rebuild that waits for the idle loop, now.
  void rebuildNow();
  Gtk::Box& rows() { return rows_; }

 private:
  core::Task<void> loadShopEntry();
  core::Task<void> chooseShopEntry(int chosen);
  void openShopSheet();
  void scheduleRebuild();
  void rebuild();

  core::Container& container_;
  std::string chatId_;
  int position_ = 0;
  Gtk::Box rows_;
  core::Subscription infoSub_;
  sigc::connection idle_;
  core::TaskScope tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace groups
