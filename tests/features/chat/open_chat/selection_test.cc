// The multi-select selection: kept in ascending sequence order, every selected msgId in the
// map, the recallable ids beside it in selection order; messages told apart by msgId only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/state/container.h"
#include "features/chat/selected_messages.h"

namespace {

// Takes one selection through a table of steps and compares its messages, id map, recallable ids
// and publish count after each. All steps act on the same notifier, so a row's expectations
// include the effect of the rows above it, and moving or removing a row means recomputing those
// that follow. The helpers reduce messages and map entries to ids so that rows stay readable.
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

// Skips ids mapped to false, so a deselected id may be erased or merely switched off without
// changing the result. The order is the map's own.
std::vector<std::string> mapped(const chat::SelectedMessagesNotifier& selection) {
  std::vector<std::string> out;
  for (const auto& [id, on] : selection.selectedIds()) {
    if (on) out.push_back(id);
  }
  return out;
}

TEST(SelectedMessages, SelectDeselectAndClearStepByStep) {
  core::Container container;
  auto selection = container.get(chat::selectedMessagesProvider);
  int publishes = 0;
  // The first step expects a count of 1, so listening must not itself call back with the current
  // state.
  auto sub = selection->listen([&](const auto&) { ++publishes; });

  enum class Op { select, deselect, clear };
  struct Step {
    const char* what;
    Op op;
    core::MessageItem message;
    // Matters when selecting: a "left" message is recallable at levels 1 and 2 but not at 0, while
    // a "right" one is recallable even at 0. Other steps ignore it.
    int userLevel;
    std::vector<std::string> state;       // in sequence order
    std::vector<std::string> map;         // sorted by id
    std::vector<std::string> recallable;  // in selection order
    int publishes;                        // in all, so far
  };
  // Selecting 30, 10, 20 in turn gives the state 10, 20, 30, while the recallable ids stay in the
  // order picked: mine-30, then theirs-20. Selecting theirs-10 again at level 100 does not make it
  // recallable afterwards.
  const std::vector<Step> steps = {
      {"own, plain member: recallable", Op::select, message("mine-30", 30, "right"), 0,
       {"mine-30"}, {"mine-30"}, {"mine-30"}, 1},
      {"someone else's, level 0: selected, not recallable", Op::select,
       message("theirs-10", 10, "left"), 0, {"theirs-10", "mine-30"}, {"mine-30", "theirs-10"},
       {"mine-30"}, 2},
      {"someone else's, level 1: recallable", Op::select, message("theirs-20", 20, "left"), 1,
       {"theirs-10", "theirs-20", "mine-30"}, {"mine-30", "theirs-10", "theirs-20"},
       {"mine-30", "theirs-20"}, 3},
      {"a duplicate, even at a higher level, changes nothing", Op::select,
       message("theirs-10", 10, "left"), 100, {"theirs-10", "theirs-20", "mine-30"},
       {"mine-30", "theirs-10", "theirs-20"}, {"mine-30", "theirs-20"}, 3},
      // Two local items waiting for the server share a provisional sequence.
      {"one sequence twice: both kept, in selection order", Op::select,
       message("local-a", 31, "right"), 0, {"theirs-10", "theirs-20", "mine-30", "local-a"},
       {"local-a", "mine-30", "theirs-10", "theirs-20"}, {"mine-30", "theirs-20", "local-a"}, 4},
      {"the second of that sequence", Op::select, message("local-b", 31, "right"), 0,
       {"theirs-10", "theirs-20", "mine-30", "local-a", "local-b"},
       {"local-a", "local-b", "mine-30", "theirs-10", "theirs-20"},
       {"mine-30", "theirs-20", "local-a", "local-b"}, 5},
      {"deselecting one of them keeps the other everywhere", Op::deselect,
       message("local-a", 31, "right"), 0, {"theirs-10", "theirs-20", "mine-30", "local-b"},
       {"local-b", "mine-30", "theirs-10", "theirs-20"}, {"mine-30", "theirs-20", "local-b"}, 6},
      {"deselecting one that is not recallable", Op::deselect, message("theirs-10", 10, "left"), 0,
       {"theirs-20", "mine-30", "local-b"}, {"local-b", "mine-30", "theirs-20"},
       {"mine-30", "theirs-20", "local-b"}, 7},
      {"deselecting what is not selected changes nothing", Op::deselect,
       message("never", 20, "left"), 0, {"theirs-20", "mine-30", "local-b"},
       {"local-b", "mine-30", "theirs-20"}, {"mine-30", "theirs-20", "local-b"}, 7},
      {"clearing empties all three", Op::clear, {}, 0, {}, {}, {}, 8},
      {"after clearing, a message can be selected again", Op::select,
       message("theirs-10", 10, "left"), 2, {"theirs-10"}, {"theirs-10"}, {"theirs-10"}, 9},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    switch (step.op) {
      case Op::select:
        selection->selectMessage(step.message, step.userLevel);
        break;
      case Op::deselect:
        selection->deselectMessage(step.message);
        break;
      case Op::clear:
        // Clearing empties three collections but counts as a single publish, from 7 to 8.
        selection->clearSelection();
        break;
    }
    EXPECT_EQ(ids(selection->state()), step.state);
    EXPECT_EQ(mapped(*selection), step.map);
    EXPECT_EQ(selection->idList(), step.recallable);
    // Steps that change nothing must not publish: the count stays at 3 after the duplicate and at
    // 7 after deselecting an unknown id.
    EXPECT_EQ(publishes, step.publishes);
  }
}

}  // namespace
