/*
 * Keeps the selected messages and two indexes of them, selectedIds_ and idList_, in step. Both
 * indexes are changed before setState, so they already match the new list when it is set. Changes
 * are made on a copy of the list, which then replaces the state as a whole.
 */
#include "features/chat/selected_messages.h"

#include <algorithm>

#include "core/state/container.h"

namespace chat {

namespace {

constexpr char kOwnPosition[] = "right";
constexpr int kRecallLevel = 1;

}  // namespace

SelectedMessagesNotifier::SelectedMessagesNotifier()
    : Notifier(std::vector<core::MessageItem>{}, "selection disposed") {}

void SelectedMessagesNotifier::selectMessage(const core::MessageItem& message, int userLevel) {
  const auto& current = state();
  const bool known = std::any_of(current.begin(), current.end(), [&](const core::MessageItem& m) {
    return m.msgId == message.msgId;
  });
  if (known) return;
  std::vector<core::MessageItem> next = current;
  // After the ones of equal sequence: selection order breaks ties.
  auto at =
      std::upper_bound(next.begin(), next.end(), message.sequence,
                       [](std::int64_t s, const core::MessageItem& m) { return s < m.sequence; });
  // With sequences 3, 5, 5, 8 in the list, a new 5 goes in at index 3, just before the 8.
  next.insert(at, message);
  selectedIds_[message.msgId] = true;
  // A message that fails this test is still selected, so idList_ can be shorter than the
  // selection.
  if (message.position == kOwnPosition || userLevel >= kRecallLevel) {
    idList_.push_back(message.msgId);
  }
  setState(std::move(next));
}

void SelectedMessagesNotifier::deselectMessage(const core::MessageItem& message) {
  // The erase doubles as the membership test: for an unknown msgId it returns 0 and no state is
  // set.
  if (selectedIds_.erase(message.msgId) == 0) return;
  std::erase(idList_, message.msgId);
  std::vector<core::MessageItem> next = state();
  std::erase_if(next, [&](const core::MessageItem& m) { return m.msgId == message.msgId; });
  setState(std::move(next));
}

void SelectedMessagesNotifier::clearSelection() {
  selectedIds_.clear();
  idList_.clear();
  setState({});
}

const core::Provider<SelectedMessagesNotifier> selectedMessagesProvider{
    "selectedMessagesProvider",
    [](core::Container&) { return core::makeHolder<SelectedMessagesNotifier>(); }};

}  // namespace chat
