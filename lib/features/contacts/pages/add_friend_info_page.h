// AddFriendInfoPage: the card of a user, group or bot with "添 加" (apply, join, add) or,
// when it is in the address book, "进入聊天". Opened with what the opener knows (the add
// dialog's lookup, a community card) or with only a kind and an id (links), when it looks
// the target up itself. A text that was one group's ID and another's passphrase shows both
// as a list.
//
//   contacts::showAddFriendInfoPage(container, window, proto::CT_GROUP, "8848", {});
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entry.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/proto/enums.pb.h"
#include "core/state/subscription.h"
#include "features/contacts/pages/add_target.h"

namespace core {
class Container;
}

namespace ui {
class DialogRoute;
}

namespace contacts {

inline constexpr int kAddTargetCardWidth = 416;
inline constexpr int kAddTargetListHeight = 380;

class AddFriendInfoPage : public Gtk::Box {
 public:
  AddFriendInfoPage(core::Container& container, ui::DialogRoute& route, proto::ChatType kind,
                    std::string cardId, AddTargetInfo info);
  ~AddFriendInfoPage() override;

  AddTargetView view() const { return addTargetViewOf(info_); }
  const AddTargetInfo& info() const { return info_; }
  const std::vector<AddTargetResult>& results() const { return results_; }
  // The remark field while shown, else null.
  Gtk::Entry* remarkField() { return remarkField_; }

  // Runs the lookup with the card id; a refusal closes the card.
  void loadAddTargetInfo();
  // "添 加" and "进入聊天" of the target `id`.
  void applyToAddTarget(const std::string& id);
  void enterTargetChat(const std::string& id);

 private:
  core::Task<void> runLoad();
  core::Task<void> runApply(std::string id, std::string remark);
  void buildAddTargetResults();
  void rebuild();
  Gtk::Widget* buildSingleView();
  Gtk::Widget* buildListView();
  Gtk::Widget* actionButton(const std::string& id, bool inBook);
  Gtk::Widget* remarkRow();
  void close();

  core::Container& container_;
  std::weak_ptr<ui::DialogRoute> route_;
  proto::ChatType kind_;
  std::string cardId_;
  AddTargetInfo info_ = AddTargetInfo::object();
  std::vector<AddTargetResult> results_;
  std::string remark_;
  Gtk::Entry* remarkField_ = nullptr;
  core::Subscription bookSub_;
  core::TaskScope tasks_;
};

// Shows the card as a modal dialog over the window of `context`; a click outside closes it.
void showAddFriendInfoPage(core::Container& container, Gtk::Widget& context, proto::ChatType kind,
                           const std::string& cardId, AddTargetInfo info = AddTargetInfo::object());

}  // namespace contacts
