#include "features/groups/group_members.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/state/container.h"

namespace groups {

namespace {

MemberList refsOf(const google::protobuf::RepeatedPtrField<proto::GroupMember>& members) {
  MemberList refs;
  refs.reserve(static_cast<std::size_t>(members.size()));
  for (const auto& m : members) refs.push_back(std::make_shared<const proto::GroupMember>(m));
  return refs;
}

core::Task<MemberList> fetchGroupAdmins(std::string groupId) {
  auto call = listGroupManagers(std::move(groupId));
  proto::GroupMemberListResponse answer = co_await std::move(call);
  co_return refsOf(answer.members());
}

bool isUser(const MemberRef& member, const std::string& userId) {
  return member->user().userid() == userId;
}

// A failed refetch leaves the holder in its error phase (the page's placeholder).
core::Task<void> refetchAdmins(std::shared_ptr<GroupAdminsHolder> admins) {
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
  const std::uint64_t request = ++latest_;
  proto::GroupMemberListResponse answer;
  try {
    auto call = listGroupMembersPage(groupId_, std::move(keyword), page);
    answer = co_await std::move(call);
  } catch (const std::exception&) {
    co_return std::nullopt;  // nothing shown, nothing changed
  }
  if (disposed() || request != latest_) co_return std::nullopt;
  if (toastRefusals_ && answer.header().code() != proto::CS_SUCCESS) {
    app::showToast(answer.header().message());
    co_return std::nullopt;
  }
  MemberList next;
  MemberListChange change;
  if (page > 1) {
    next.reserve(state().size() + static_cast<std::size_t>(answer.members_size()));
    next = state();
    change = {MemberListChange::Kind::appended, static_cast<int>(next.size()),
              answer.members_size()};
  }
  for (const auto& m : answer.members()) next.push_back(std::make_shared<const proto::GroupMember>(m));
  publish(std::move(next), change);
  co_return answer.members_size();
}

void GroupMembersNotifier::refresh() {
  ++latest_;
  publish({}, {});
}

void GroupMembersNotifier::publish(MemberList next, MemberListChange change) {
  change_ = change;
  setState(std::move(next));
}

void GroupMembersNotifier::updateMember(const std::string& userId, int level,
                                        std::optional<std::int64_t> gagging) {
  MemberList next = state();
  auto it = std::find_if(next.begin(), next.end(),
                         [&](const MemberRef& m) { return isUser(m, userId); });
  if (it == next.end()) return;
  auto changed = std::make_shared<proto::GroupMember>(**it);
  changed->set_userlevel(level);
  if (gagging) changed->set_isgagging(*gagging);
  *it = std::move(changed);
  const int index = static_cast<int>(it - next.begin());
  publish(std::move(next), {MemberListChange::Kind::changed, index, 1});
}

void GroupMembersNotifier::removeMember(const std::string& userId) {
  MemberList next = state();
  auto it = std::find_if(next.begin(), next.end(),
                         [&](const MemberRef& m) { return isUser(m, userId); });
  if (it == next.end()) return;
  const int index = static_cast<int>(it - next.begin());
  next.erase(it);
  publish(std::move(next), {MemberListChange::Kind::removed, index, 1});
}

const proto::GroupMember* GroupMembersNotifier::findMember(const std::string& userId) const {
  const MemberList& list = state();
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const MemberRef& m) { return isUser(m, userId); });
  return it == list.end() ? nullptr : it->get();
}

const core::FamilyProvider<GroupMembersNotifier> groupMembersProvider{
    "groupMembersProvider", [](core::Container&, const std::string& groupId) {
      return core::makeHolder<GroupMembersNotifier>(groupId);
    }};

const core::FamilyProvider<GroupAdminsHolder> groupAdminsProvider{
    "groupAdminsProvider", [](core::Container&, const std::string& groupId) {
      return core::makeHolder<GroupAdminsHolder>([groupId] { return fetchGroupAdmins(groupId); });
    }};

core::Task<std::optional<int>> loadGroupMembersInto(core::Container& container, std::string groupId,
                                                    std::string keyword, int page) {
  auto members = container.get(groupMembersProvider, groupId);
  auto load = members->loadGroupMembersInto(std::move(keyword), page);
  co_return co_await std::move(load);
}

void refreshGroupMembers(core::Container& container, const std::string& groupId) {
  refetchAdmins(container.get(groupAdminsProvider, groupId)).detach();
  container.get(groupMembersProvider, groupId)->refresh();
}

void discardGroupMemberHolders(core::Container& container) {
  container.discard(groupAdminsProvider);
  container.discard(groupMembersProvider);
}

MemberList toMemberList(std::vector<proto::GroupMember> members) {
  MemberList refs;
  refs.reserve(members.size());
  for (auto& m : members) refs.push_back(std::make_shared<const proto::GroupMember>(std::move(m)));
  return refs;
}

MemberPickerState initMemberPickerState() { return MemberPickerState{}; }

MemberPicker::MemberPicker(std::shared_ptr<GroupMembersNotifier> members)
    : members_(std::move(members)) {}

void MemberPicker::search(std::string keyword) {
  state_ = initMemberPickerState();
  state_.keyword = std::move(keyword);
  state_.loading = true;
  tasks_.spawn(load(1, ++request_));
}

void MemberPicker::loadMore() {
  if (state_.loading || !state_.hasMore) return;
  state_.loading = true;
  tasks_.spawn(load(state_.page + 1, ++request_));
}

core::Task<void> MemberPicker::load(int page, std::uint64_t request) {
  auto fetch = members_->loadGroupMembersInto(state_.keyword, page);
  std::optional<int> count = co_await std::move(fetch);
  if (request != request_) co_return;  // a newer search owns the state now
  state_.loading = false;
  if (!count) co_return;
  state_.page = page;
  if (*count < state_.pageSize) state_.hasMore = false;
}

}  // namespace groups
