/*
 * Fills and navigates the two candidate popups of the composer through state held in a container.
 * Instructions are filtered at once from a list already held, while mention candidates are loaded
 * by a coroutine that asks first for members and then for bots, and publishes both as one list. A
 * load counter shared by all loads and by resetComposerPopups lets an outdated load notice that it
 * must not publish. That counter is a plain integer, so these functions must all run on one
 * thread.
 */
#include "features/composer/candidate_holders.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "core/api/api_client.h"
#include "core/state/container.h"
#include "features/composer/composer_lists_api.h"
#include "features/composer/instruction_list.h"
#include "features/composer/message_sender.h"

namespace composer {

namespace {

constexpr char kListMembersPath[] = "v1/group/list-member";
constexpr int kMemberPageSize = 20;

// Works byte by byte. The unsigned char parameter matters: std::tolower is undefined for the
// negative values that bytes of UTF-8 text can have as plain char.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// index moved by step with wrap-around in a list of n rows.
int wrapped(int index, int step, int n) {
  // Also repairs an index left past the end of a list that shrank: with n = 3, index 7 goes to 0
  // in either direction. Within range, 2 + 1 gives 0 and 0 - 1 gives 2. n must be above 0, which
  // moveSelection checks first.
  const int next = index + step;
  if (next >= n) return 0;
  if (next < 0) return n - 1;
  return next;
}

// The two popups are handled independently, so if both had rows, one key would move both. The
// scroll target is the top of the newly highlighted row: index 3 gives 3 * 40 = 120 pixels.
void moveSelection(core::Container& c, int step) {
  const auto rows = c.get(instructionCandidatesProvider)->state().size();
  if (rows > 0) {
    auto index = c.get(selectedInstructionIndexProvider);
    index->set(wrapped(index->get(), step, static_cast<int>(rows)));
    c.get(instructionPopupScrollController)->set(index->get() * kCandidateRowHeight);
  }
  const auto members = c.get(mentionCandidatesProvider)->state().list.size();
  if (members > 0) {
    auto index = c.get(selectedMentionIndexProvider);
    index->set(wrapped(index->get(), step, static_cast<int>(members)));
    c.get(mentionPopupScrollController)->set(index->get() * kCandidateRowHeight);
  }
}

}  // namespace

// Changes a copy and publishes it whole, so the trigger offset and text survive a new list;
// setTrigger keeps the list in the same way.
void MentionCandidatesNotifier::setList(std::vector<proto::GroupMember> list) {
  MentionCandidates next = state();
  next.list = std::move(list);
  setState(std::move(next));
}

void MentionCandidatesNotifier::setTrigger(int atOffset, std::string textAtTrigger) {
  MentionCandidates next = state();
  next.atOffset = atOffset;
  next.textAtTrigger = std::move(textAtTrigger);
  setState(std::move(next));
}

const core::Provider<MentionCandidatesNotifier> mentionCandidatesProvider{
    "mentionCandidatesProvider",
    [](core::Container&) { return core::makeHolder<MentionCandidatesNotifier>(); }};
const core::Provider<InstructionCandidatesNotifier> instructionCandidatesProvider{
    "instructionCandidatesProvider",
    [](core::Container&) { return core::makeHolder<InstructionCandidatesNotifier>(); }};
const core::Provider<core::StateHolder<int>> selectedMentionIndexProvider =
    core::stateProvider("selectedMentionIndexProvider", 0);
const core::Provider<core::StateHolder<int>> selectedInstructionIndexProvider =
    core::stateProvider("selectedInstructionIndexProvider", 0);
const core::Provider<core::StateHolder<int>> mentionPopupScrollController =
    core::stateProvider("mentionPopupScrollController", 0);
const core::Provider<core::StateHolder<int>> instructionPopupScrollController =
    core::stateProvider("instructionPopupScrollController", 0);

// The check keeps an already empty list from being published again.
void clearMentionCandidates(core::Container& container) {
  auto n = container.get(mentionCandidatesProvider);
  if (!n->state().list.empty()) n->clear();
}

void clearInstructionCandidates(core::Container& container) {
  auto n = container.get(instructionCandidatesProvider);
  if (!n->state().empty()) n->setState({});
}

// The first byte is dropped without a check, so callers pass text that begins with the slash.
// "/he" finds "help" but not "Help" or "h"; a bare "/" or an empty text gives an empty prefix,
// which matches every instruction.
void filterInstructionCandidates(core::Container& container, const std::string& chatId,
                                 const std::string& text) {
  const std::string prefix = text.empty() ? "" : text.substr(1);
  std::vector<proto::Instruction> rows;
  for (const auto& i : container.get(instructionListProvider, chatId)->get()) {
    if (i.name().compare(0, prefix.size(), prefix) == 0) rows.push_back(i);
  }
  // A list that shrank under the highlight starts again at its first row, so that the
  // highlight, the arrows and Enter always act on a row.
  auto index = container.get(selectedInstructionIndexProvider);
  if (index->get() >= static_cast<int>(rows.size())) index->set(0);
  // Set after the index, so a listener reading both never sees the new rows with a highlight
  // beyond them.
  container.get(instructionCandidatesProvider)->setState(std::move(rows));
}

void selectNextCandidate(core::Container& container) { moveSelection(container, 1); }
void selectPreviousCandidate(core::Container& container) { moveSelection(container, -1); }

bool hasCandidateRows(core::Container& container) {
  return !container.get(instructionCandidatesProvider)->state().empty() ||
         !container.get(mentionCandidatesProvider)->state().list.empty();
}

// The bot's id, name and avatar go into the member's user fields, so one list can hold both kinds;
// the level is what tells them apart.
proto::GroupMember botCandidate(const std::string& chatId, const proto::Bot& bot) {
  proto::GroupMember m;
  m.set_groupid(chatId);
  auto* user = m.mutable_user();
  user->set_userid(bot.botid());
  user->set_nickname(bot.botname());
  user->set_nicknameid(bot.botnameid());
  user->set_avatarurl(bot.botavatar());
  user->set_avatarid(bot.botavatarid());
  m.set_userlevel(kBotCandidateLevel);
  return m;
}

// The parameters are taken by value, so they stay valid in the coroutine frame while the request
// is under way.
core::Task<proto::GroupMemberListResponse> listGroupMembers(std::string groupId, int pageSize,
                                                            int page, std::string keyword) {
  proto::GroupMemberListRequest request;
  request.set_groupid(groupId);
  request.mutable_pagination()->set_size(pageSize);
  request.mutable_pagination()->set_page(page);
  request.set_membername(keyword);
  std::string path = kListMembersPath;
  auto call = core::ApiClient::instance().protobuf().postMessage<proto::GroupMemberListResponse>(
      std::move(path), std::move(request));
  proto::GroupMemberListResponse answer = co_await std::move(call);
  co_return answer;
}

namespace {
// Typing starts one load per keystroke; only the newest may fill the popup, whatever order
// the answers come back in. A chat switch moves it on too: the last chat's members never
// arrive in the next one.
std::uint64_t latestMentionLoad = 0;
}  // namespace

// The counter moves first: a load waiting at either of its requests then finds another number and
// ends without refilling the lists cleared here.
void resetComposerPopups(core::Container& container) {
  ++latestMentionLoad;
  clearInstructionCandidates(container);
  clearMentionCandidates(container);
  clearSelectedInstruction(container);
}

// Each load takes a number and compares it after each successful wait. If "a" starts load 1 and
// "ab" load 2, a late answer to load 1 finds 2 in the counter and is dropped. The container is
// held by reference and must outlive the load.
core::Task<void> loadMentionCandidates(core::Container& container, std::string chatId,
                                       std::string keyword) {
  const std::uint64_t load = ++latestMentionLoad;
  std::vector<proto::GroupMember> list;
  try {
    auto call = listGroupMembers(chatId, kMemberPageSize, 1, keyword);
    proto::GroupMemberListResponse members = co_await std::move(call);
    // Copied out because the response ends with the try block.
    list.assign(members.members().begin(), members.members().end());
  } catch (const std::exception&) {
    co_return;  // the popup keeps what it showed
  }
  // Checking here also spares an outdated load its bot request.
  if (load != latestMentionLoad) co_return;
  auto botsCall = getGroupBots(chatId);
  proto::GroupBotResponse bots = co_await std::move(botsCall);
  if (load != latestMentionLoad) co_return;
  const std::string needle = lower(keyword);
  for (const auto& bot : bots.bot()) {
    // The service searches the members, but bots are matched here: "Bo" becomes "bo" and finds
    // "Robot". An empty keyword keeps every bot.
    if (!needle.empty() && lower(bot.botname()).find(needle) == std::string::npos) continue;
    list.push_back(botCandidate(chatId, bot));
  }
  // Published even when empty, so a keyword without matches clears the earlier rows.
  container.get(mentionCandidatesProvider)->setList(std::move(list));
}

}  // namespace composer
