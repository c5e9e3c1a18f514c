// The multi-select selection: kept in ascending sequence order, with the recallable ids
// beside it, emptied as a whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state/container.h"
#include "features/chat/selected_messages.h"

namespace {

core::MessageItem message(const std::string& msgId, std::int64_t sequence,
                          const std::string& position) {
  core::MessageItem m;
  m.msgId = msgId;
  m.sequence = sequence;
  m.position = position;
  return m;
}

std::vector<std::string> ids(const std::vector<core::MessageItem>& items) {
  std::vector<std::string> out;
  for (const auto& m : items) out.push_back(m.msgId);
  return out;
}

TEST(SelectedMessages, KeptInSequenceOrderWithTheRecallableIdsInSelectionOrder) {
  core::Container container;
  auto selection = container.get(chat::selectedMessagesProvider);
  int publishes = 0;
  auto sub = selection->listen([&](const auto&) { ++publishes; });

  struct Pick {
    core::MessageItem message;
    int userLevel;
  };
  const std::vector<Pick> picks = {
      {message("mine-30", 30, "right"), 0},   // own: recallable
      {message("theirs-10", 10, "left"), 0},  // someone else's, plain member: not
      {message("theirs-20", 20, "left"), 1},  // a level of 1 or more may recall it
      {message("theirs-5", 5, "left"), 100},
  };
  for (const auto& p : picks) selection->selectMessage(p.message, p.userLevel);
  // Selected again: no change.
  selection->selectMessage(message("theirs-10", 10, "left"), 100);

  EXPECT_EQ(ids(selection->state()),
            (std::vector<std::string>{"theirs-5", "theirs-10", "theirs-20", "mine-30"}));
  EXPECT_EQ(selection->idList(), (std::vector<std::string>{"mine-30", "theirs-20", "theirs-5"}));
  EXPECT_EQ(selection->selectedIds().count("theirs-10"), 0u);
  EXPECT_TRUE(selection->selectedIds().at("mine-30"));
  EXPECT_EQ(publishes, 4);

  selection->clearSelection();
  EXPECT_TRUE(selection->state().empty());
  EXPECT_TRUE(selection->idList().empty());
  EXPECT_TRUE(selection->selectedIds().empty());
  EXPECT_EQ(publishes, 5);
}

}  // namespace
