// A group's members as the pickers page through them, and its administrators.
//
//   auto members = container.get(groups::groupMembersProvider, groupId);
//   std::optional<int> got = co_await members->loadGroupMembersInto(keyword, page);
//   groups::refreshGroupMembers(container, groupId);   // after a member change
//
// Only the answer to the newest request of a notifier is applied: a slow answer for an
// older search text or page never replaces what a newer one brought, and a refresh drops
// every answer still on its way. Main loop only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/proto/group.pb.h"
#include "core/state/async_value.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "features/groups/group_members_api.h"

namespace core {
class Container;
}

namespace groups {

using MemberRef = std::shared_ptr<const proto::GroupMember>;

// The rows of a member list, kept in the runs they arrived in. Lists made from one another
// share their runs: a page appended to 10,000 members adds one run of 50 and copies the
// handful of run pointers, not the rows (nor their counts), and a changed row copies only
// its own run. Immutable.
class MemberList {
 public:
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = MemberRef;
    using difference_type = std::ptrdiff_t;
    using pointer = const MemberRef*;
    using reference = const MemberRef&;

    const_iterator() = default;
    reference operator*() const { return (*(*runs_)[run_])[at_]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const const_iterator& o) const { return run_ == o.run_ && at_ == o.at_; }

   private:
    friend class MemberList;
    using Runs = std::vector<std::shared_ptr<const std::vector<MemberRef>>>;
    const_iterator(const Runs* runs, std::size_t run) : runs_(runs), run_(run) {}
    const Runs* runs_ = nullptr;
    std::size_t run_ = 0;
    std::size_t at_ = 0;
  };
  using value_type = MemberRef;

  MemberList() = default;
  explicit MemberList(std::vector<MemberRef> rows);

  std::size_t size() const { return ends_.empty() ? 0 : ends_.back(); }
  bool empty() const { return size() == 0; }
  const MemberRef& operator[](std::size_t index) const;
  const_iterator begin() const { return {&runs_, 0}; }
  const_iterator end() const { return {&runs_, runs_.size()}; }
  // The row index of a user, or none.
  std::optional<std::size_t> indexOf(const std::string& userId) const;

  // This list and then `rows`.
  MemberList appended(std::vector<MemberRef> rows) const;
  MemberList replaced(std::size_t index, MemberRef row) const;
  MemberList erased(std::size_t index) const;

 private:
  using Run = std::shared_ptr<const std::vector<MemberRef>>;
  // The run holding row `index`, and the row's place in it.
  std::pair<std::size_t, std::size_t> locate(std::size_t index) const;

  std::vector<Run> runs_;          // never an empty one
  std::vector<std::size_t> ends_;  // ends_[k]: the rows of runs 0 .. k
};

MemberList toMemberList(std::vector<proto::GroupMember> members);

// What the last publish did, so a list view can tell its rows without comparing them.
struct MemberListChange {
  enum class Kind { replaced, appended, changed, removed } kind = Kind::replaced;
  int index = 0;  // appended: the first new row; changed, removed: the row
  int count = 0;
};

class GroupMembersNotifier : public core::Notifier<MemberList> {
 public:
  // With toastRefusals, an answer whose header is not CS_SUCCESS toasts its message and
  // changes nothing; without, the header is not looked at.
  explicit GroupMembersNotifier(std::string groupId, bool toastRefusals = false);

  const std::string& groupId() const { return groupId_; }
  // Page 1 replaces the list, later pages append. Answers the count of members the page
  // brought once applied; none when it failed, was refused or was overtaken.
  core::Task<std::optional<int>> loadGroupMembersInto(std::string keyword, int page);
  // Empty again; answers on their way are dropped.
  void refresh();
  // Row changes of the member actions; a user no longer listed is left alone.
  void updateMember(const std::string& userId, int level, std::optional<std::int64_t> gagging);
  void removeMember(const std::string& userId);
  const proto::GroupMember* findMember(const std::string& userId) const;
  const MemberListChange& lastChange() const { return change_; }

 private:
  void publish(MemberList next, MemberListChange change);

  MemberListChange change_;
  std::string groupId_;
  bool toastRefusals_;
  std::uint64_t latest_ = 0;
};

extern const core::FamilyProvider<GroupMembersNotifier> groupMembersProvider;
// The administrators as list-manage answers them (its header not looked at).
using GroupAdminsHolder = core::AsyncValueHolder<MemberList>;
extern const core::FamilyProvider<GroupAdminsHolder> groupAdminsProvider;

core::Task<std::optional<int>> loadGroupMembersInto(core::Container& container, std::string groupId,
                                                    std::string keyword, int page);
// The administrators are fetched again and the shared member list empties.
void refreshGroupMembers(core::Container& container, const std::string& groupId);
// Sign-out: both families go.
void discardGroupMemberHolders(core::Container& container);

// The paging of a member picker: 50 a page from page 1, one page request at a time; the
// page advances only when its answer is applied.
struct MemberPickerState {
  int pageSize = kMemberPageSize;
  int page = 1;  // the last page applied (1 before the first answer)
  std::string keyword;
  bool hasMore = true;
  bool loading = false;
};
MemberPickerState initMemberPickerState();

// Drives a GroupMembersNotifier (shared or the page's own) through a search text and the
// end of its list.
class MemberPicker {
 public:
  explicit MemberPicker(std::shared_ptr<GroupMembersNotifier> members);

  const MemberPickerState& state() const { return state_; }
  GroupMembersNotifier& members() { return *members_; }
  // A new text: page 1 at once, whatever is on its way.
  void search(std::string keyword);
  // The end of the list was reached: the next page, unless one is on its way or none is left.
  void loadMore();

 private:
  core::Task<void> load(int page, std::uint64_t request);

  std::shared_ptr<GroupMembersNotifier> members_;
  MemberPickerState state_ = initMemberPickerState();
  std::uint64_t request_ = 0;
  core::TaskScope tasks_;
};

}  // namespace groups
