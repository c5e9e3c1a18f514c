// CallMemberPicker: up to five members of a group for a voice room. In start mode it is a
// dialog and "通话" opens a new room that rings them; in room mode it is the call
// controller's inviteOverlay and "通话" invites them into the running room. Candidates
// come 50 at a time from the group's member list, filtered on the server. Main loop only.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/proto/group.pb.h"
#include "features/calls/call_controller.h"

namespace ui {
class DialogRoute;
}

namespace calls {

inline constexpr int kCallCandidatePageSize = 50;
inline constexpr std::size_t kMaxCallMembers = 5;
inline constexpr char kTooManyMembersToast[] = "最多选择5人";

class CallMemberPicker : public Gtk::Box {
 public:
  // route: the dialog of start mode; null in room mode.
  CallMemberPicker(core::Container& container, const MemberPickerArgs& args,
                   ui::DialogRoute* route);
  ~CallMemberPicker() override;

  // Start mode as a dialog over the home frame (the controller's memberPickerDialog).
  static void showDialog(core::Container& container, const MemberPickerArgs& args);
  // Room mode: made and stored as the controller's inviteOverlay.
  static void showInRoom(core::Container& container, const std::string& chatId,
                         const std::string& roomId);

  void loadCallCandidates(const std::string& keyword);
  void onCandidateToggled(const proto::GroupMember& member, bool ticked);
  void confirmCallMembers();
  void closeCallMemberPicker();
  // The search field's change and the end of the candidate column.
  void search(const std::string& text);
  void reachedEnd();

  const std::vector<proto::GroupMember>& candidates() const { return candidates_; }
  const std::vector<proto::GroupMember>& selectedMembers() const { return selectedMembers_; }
  int page() const { return page_; }
  bool hasMore() const { return hasMore_; }
  std::vector<std::string> selectedIds() const;
  Gtk::Entry& searchField() { return searchField_; }
  Gtk::ScrolledWindow& candidateScroller() { return scroller_; }

 private:
  core::Task<void> fetch(std::string keyword, int page, unsigned serial);
  void rebuildCandidates();
  void rebuildSelected();

  core::Container& container_;
  MemberPickerArgs args_;
  ui::DialogRoute* route_;

  std::string keyword_;
  int page_ = 1;
  bool hasMore_ = true;
  std::vector<proto::GroupMember> candidates_;
  std::vector<proto::GroupMember> selectedMembers_;
  // Only the answer to the newest request counts, and no next page is asked while one is
  // on its way: an older keyword's answer must not replace the newer one's rows.
  unsigned serial_ = 0;
  bool loading_ = false;

  Gtk::Box left_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::ScrolledWindow scroller_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Entry searchField_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Label heading_;
  Gtk::Box chosen_{Gtk::ORIENTATION_VERTICAL, 0};
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace calls
