// The two candidate lists under the composer (members for a mention, instructions for a
// "/" text), their highlighted rows and scroll targets. Global: one for all chats.
#pragma once

#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/state_holder.h"

namespace core {
class Container;
}

namespace composer {

// The level that marks a bot among the member candidates.
inline constexpr int kBotCandidateLevel = 999;
// Row height of both popups.
inline constexpr int kCandidateRowHeight = 40;

struct MentionCandidates {
  std::vector<proto::GroupMember> list;
  int atOffset = 0;           // where the "@" stands
  std::string textAtTrigger;  // the text when "@" was typed
};

class MentionCandidatesNotifier : public core::Notifier<MentionCandidates> {
 public:
  MentionCandidatesNotifier() : Notifier(MentionCandidates{}, "mention candidates disposed") {}
  void setList(std::vector<proto::GroupMember> list);
  void setTrigger(int atOffset, std::string textAtTrigger);
  // Empties the list (the popup closes); the trigger stays.
  void clear() { setList({}); }
};

class InstructionCandidatesNotifier : public core::Notifier<std::vector<proto::Instruction>> {
 public:
  InstructionCandidatesNotifier() : Notifier({}, "instruction candidates disposed") {}
};

extern const core::Provider<MentionCandidatesNotifier> mentionCandidatesProvider;
extern const core::Provider<InstructionCandidatesNotifier> instructionCandidatesProvider;
extern const core::Provider<core::StateHolder<int>> selectedMentionIndexProvider;
extern const core::Provider<core::StateHolder<int>> selectedInstructionIndexProvider;
// Where each popup's list should scroll to, in pixels from its top.
extern const core::Provider<core::StateHolder<int>> mentionPopupScrollController;
extern const core::Provider<core::StateHolder<int>> instructionPopupScrollController;

void clearMentionCandidates(core::Container& container);
void clearInstructionCandidates(core::Container& container);
// Another chat opens: both candidate lists close, the chosen instruction goes, and a member
// load still on its way is dropped. The highlighted indexes stay; quotes are per chat.
void resetComposerPopups(core::Container& container);

// The chat's instructions whose name begins with the text after the "/" (case-sensitive).
// A highlighted index at or past the new rows' count goes back to 0.
void filterInstructionCandidates(core::Container& container, const std::string& chatId,
                                 const std::string& text);

// ArrowDown / ArrowUp: each non-empty list moves its index with wrap-around and scrolls
// to it.
void selectNextCandidate(core::Container& container);
void selectPreviousCandidate(core::Container& container);
bool hasCandidateRows(core::Container& container);

// Members (page 1 of 20, by the service's search) then the group's bots whose name holds
// the keyword (case-insensitive), as level-999 members. A failed member request leaves
// the list as it was; a failed bot request gives the members alone.
core::Task<void> loadMentionCandidates(core::Container& container, std::string chatId,
                                       std::string keyword);
// v1/group/list-member; failures are raised.
core::Task<proto::GroupMemberListResponse> listGroupMembers(std::string groupId, int pageSize,
                                                            int page, std::string keyword);

// The bot as a member candidate.
proto::GroupMember botCandidate(const std::string& chatId, const proto::Bot& bot);

}  // namespace composer
