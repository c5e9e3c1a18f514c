/*
 * Keeps a group's member rows as a list of shared, unchanging runs and replaces that list on page
 * loads, row edits and refreshes. GroupMembersNotifier publishes each new MemberList together with
 * a MemberListChange, a default one when the whole list is replaced. MemberPicker sits on top and
 * tracks keyword, page and loading for one notifier, while the two providers are keyed by group
 * id. The counters latest_ and request_ let answers that arrive too late be dropped.
 */
#include "features/groups/group_members.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/state/container.h"

namespace groups {

namespace {

// The answer's rows: they share the answer, one allocation for the page instead of one per
// row.
std::vector<MemberRef> takeRows(proto::GroupMemberListResponse& answer) {
  // Each row is an aliasing pointer: it points at one member but shares ownership of the whole
  // answer, so a single row still in use keeps its page in memory.
  auto page = std::make_shared<const proto::GroupMemberListResponse>(std::move(answer));
  std::vector<MemberRef> rows;
  rows.reserve(static_cast<std::size_t>(page->members_size()));
  for (const proto::GroupMember& m : page->members()) rows.emplace_back(page, &m);
  return rows;
}

core::Task<MemberList> fetchGroupAdmins(std::string groupId) {
  auto call = listGroupManagers(std::move(groupId));
  proto::GroupMemberListResponse answer = co_await std::move(call);
  co_return MemberList(takeRows(answer));
}

// A failed refetch leaves the holder in its error phase (the page's placeholder).
core::Task<void> refetchAdmins(std::shared_ptr<GroupAdminsHolder> admins) {
  // The detached call in refreshGroupMembers has no one to catch for it, so a failure is logged
  // here; the shared pointer keeps the holder alive meanwhile.
  try {
    auto again = admins->refresh();
    co_await std::move(again);
  } catch (const std::exception& e) {
    core::appLog(std::string("[groups] administrators not loaded: ") + e.what());
  }
}

}  // namespace

GroupMembersNotifier::GroupMembersNotifier(std::string groupId, bool toastRefusals)
    : Notifier(MemberList{}, "group members disposed"),
      groupId_(std::move(groupId)),
      toastRefusals_(toastRefusals) {}

core::Task<std::optional<int>> GroupMembersNotifier::loadGroupMembersInto(std::string keyword,
                                                                          int page) {
  // If load 1 is still waiting when load 2 starts, latest_ is 2 and the answer to load 1 is
  // dropped, whichever arrives first.
  const std::uint64_t request = ++latest_;
  proto::GroupMemberListResponse answer;
  try {
    auto call = listGroupMembersPage(groupId_, std::move(keyword), page);
    answer = co_await std::move(call);
  } catch (const std::exception&) {
    co_return std::nullopt;  // nothing shown, nothing changed
  }
  // A dropped answer returns nullopt just as a failed request does, so the caller cannot tell the
  // two apart from the result.
  if (disposed() || request != latest_) co_return std::nullopt;
  if (toastRefusals_ && answer.header().code() != proto::CS_SUCCESS) {
    app::showToast(answer.header().message());
    co_return std::nullopt;
  }
  // Read before takeRows moves the answer away, after which its members can no longer be counted.
  const int count = answer.members_size();
  if (page > 1) {
    // The old size is the index of the first new row: with 50 rows held and 50 more loaded, the
    // change reports 50 rows from index 50.
    const int at = static_cast<int>(state().size());
    publish(state().appended(takeRows(answer)), {MemberListChange::Kind::appended, at, count});
  } else {
    publish(MemberList(takeRows(answer)), {});
  }
  co_return count;
}

void GroupMembersNotifier::refresh() {
  // Raising the counter also drops a load still under way, which could otherwise refill the list
  // just emptied.
  ++latest_;
  publish({}, {});
}

void GroupMembersNotifier::publish(MemberList next, MemberListChange change) {
  // Set before the state, so whoever reacts to the new list finds the change that belongs to it.
  change_ = change;
  setState(std::move(next));
}

void GroupMembersNotifier::updateMember(const std::string& userId, int level,
                                        std::optional<std::int64_t> gagging) {
  const auto index = state().indexOf(userId);
  // An unknown id publishes nothing.
  if (!index) return;
  // Rows are shared between lists, so the edit is made on a copy and a list still holding the old
  // row does not change.
  auto changed = std::make_shared<proto::GroupMember>(*state()[*index]);
  changed->set_userlevel(level);
  if (gagging) changed->set_isgagging(*gagging);
  publish(state().replaced(*index, std::move(changed)),
          {MemberListChange::Kind::changed, static_cast<int>(*index), 1});
}

void GroupMembersNotifier::removeMember(const std::string& userId) {
  const auto index = state().indexOf(userId);
  if (!index) return;
  publish(state().erased(*index), {MemberListChange::Kind::removed, static_cast<int>(*index), 1});
}

// The pointer is owned by the current list. A later publish may free the row, so take what is
// needed from it before changing the list.
const proto::GroupMember* GroupMembersNotifier::findMember(const std::string& userId) const {
  const auto index = state().indexOf(userId);
  return index ? state()[*index].get() : nullptr;
}

const core::FamilyProvider<GroupMembersNotifier> groupMembersProvider{
    "groupMembersProvider", [](core::Container&, const std::string& groupId) {
      return core::makeHolder<GroupMembersNotifier>(groupId);
    }};

const core::FamilyProvider<GroupAdminsHolder> groupAdminsProvider{
    "groupAdminsProvider", [](core::Container&, const std::string& groupId) {
      // The lambda keeps its own copy of the group id, as it can be called after the reference
      // passed in is gone.
      return core::makeHolder<GroupAdminsHolder>([groupId] { return fetchGroupAdmins(groupId); });
    }};

core::Task<std::optional<int>> loadGroupMembersInto(core::Container& container, std::string groupId,
                                                    std::string keyword, int page) {
  auto members = container.get(groupMembersProvider, groupId);
  auto load = members->loadGroupMembersInto(std::move(keyword), page);
  co_return co_await std::move(load);
}

void refreshGroupMembers(core::Container& container, const std::string& groupId) {
  // The administrators are fetched again at once, while the member list is only emptied and waits
  // for the next load to fill it.
  refetchAdmins(container.get(groupAdminsProvider, groupId)).detach();
  container.get(groupMembersProvider, groupId)->refresh();
}

void discardGroupMemberHolders(core::Container& container) {
  container.discard(groupAdminsProvider);
  container.discard(groupMembersProvider);
}

MemberList::const_iterator& MemberList::const_iterator::operator++() {
  // Stepping to row 0 of the next run needs each run to hold a row. The constructor and appended
  // skip empty input, and erased removes a run that would become empty.
  if (++at_ == (*runs_)[run_]->size()) {
    ++run_;
    at_ = 0;
  }
  return *this;
}

MemberList::MemberList(std::vector<MemberRef> rows) {
  if (rows.empty()) return;
  // The size has to be taken before the next line moves rows away; appended keeps the same order.
  ends_.push_back(rows.size());
  runs_.push_back(std::make_shared<const std::vector<MemberRef>>(std::move(rows)));
}

std::pair<std::size_t, std::size_t> MemberList::locate(std::size_t index) const {
  // ends_ holds the running total after each run, so the first end above index names the run. With
  // runs of 50 and 30 rows the ends are 50 and 80: index 49 is row 49 of run 0, index 50 is row 0
  // of run 1. An index of 80 gives a run past the last, so callers must stay below the size.
  const auto run = static_cast<std::size_t>(
      std::upper_bound(ends_.begin(), ends_.end(), index) - ends_.begin());
  return {run, run == 0 ? index : index - ends_[run - 1]};
}

const MemberRef& MemberList::operator[](std::size_t index) const {
  const auto [run, at] = locate(index);
  return (*runs_[run])[at];
}

std::optional<std::size_t> MemberList::indexOf(const std::string& userId) const {
  // Walks from the front, so the cost grows with the list and a user listed twice is found at the
  // first row.
  std::size_t index = 0;
  for (const MemberRef& m : *this) {
    if (m->user().userid() == userId) return index;
    ++index;
  }
  return std::nullopt;
}

MemberList MemberList::appended(std::vector<MemberRef> rows) const {
  // Copies the run pointers and the ends, not the rows; both lists share the existing runs.
  MemberList next = *this;
  if (rows.empty()) return next;
  next.ends_.push_back(size() + rows.size());
  next.runs_.push_back(std::make_shared<const std::vector<MemberRef>>(std::move(rows)));
  return next;
}

MemberList MemberList::replaced(std::size_t index, MemberRef row) const {
  const auto [run, at] = locate(index);
  MemberList next = *this;
  // Only the run that holds the row is copied, and of it only the row pointers; the other runs
  // stay shared.
  auto rows = std::make_shared<std::vector<MemberRef>>(*runs_[run]);
  (*rows)[at] = std::move(row);
  next.runs_[run] = std::move(rows);
  return next;
}

MemberList MemberList::erased(std::size_t index) const {
  const auto [run, at] = locate(index);
  MemberList next = *this;
  // Later rows move up by one, so each end from this run on drops by one. With ends 50, 51, 80,
  // erasing index 50 gives 50, 50, 79; its run held one row and is removed together with its end,
  // leaving 50, 79.
  for (std::size_t k = run; k < next.ends_.size(); ++k) --next.ends_[k];
  if (runs_[run]->size() == 1) {
    next.runs_.erase(next.runs_.begin() + static_cast<std::ptrdiff_t>(run));
    next.ends_.erase(next.ends_.begin() + static_cast<std::ptrdiff_t>(run));
    return next;
  }
  auto rows = std::make_shared<std::vector<MemberRef>>(*runs_[run]);
  rows->erase(rows->begin() + static_cast<std::ptrdiff_t>(at));
  next.runs_[run] = std::move(rows);
  return next;
}

MemberList toMemberList(std::vector<proto::GroupMember> members) {
  std::vector<MemberRef> rows;
  rows.reserve(members.size());
  // Here each row is its own allocation, so one kept row does not hold the others.
  for (auto& m : members) rows.push_back(std::make_shared<const proto::GroupMember>(std::move(m)));
  return MemberList(std::move(rows));
}

MemberPickerState initMemberPickerState() { return MemberPickerState{}; }

MemberPicker::MemberPicker(std::shared_ptr<GroupMembersNotifier> members)
    : members_(std::move(members)) {}

void MemberPicker::search(std::string keyword) {
  // Resets the paging but not the rows: the old ones stay visible until page 1 arrives and
  // replaces them. The new request number makes a load still running leave this state alone.
  state_ = initMemberPickerState();
  state_.keyword = std::move(keyword);
  state_.loading = true;
  tasks_.spawn(load(1, ++request_));
}

void MemberPicker::loadMore() {
  if (state_.loading || !state_.hasMore) return;
  // Set before the spawn, so a second call during the load returns early and does not ask for the
  // same page again.
  state_.loading = true;
  tasks_.spawn(load(state_.page + 1, ++request_));
}

core::Task<void> MemberPicker::load(int page, std::uint64_t request) {
  auto fetch = members_->loadGroupMembersInto(state_.keyword, page);
  std::optional<int> count = co_await std::move(fetch);
  if (request != request_) co_return;  // a newer search owns the state now
  state_.loading = false;
  if (!count) co_return;
  // The page advances only after a successful load, so after a failure loadMore asks for the same
  // page again.
  state_.page = page;
  // A short page is the last one. With a page size of 50, 30 rows end the list, while exactly 50
  // allow one more load, which may come back empty and end it then.
  if (*count < state_.pageSize) state_.hasMore = false;
}

}  // namespace groups
