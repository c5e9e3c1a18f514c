// The shown board's state: BoardInfo (one board as the board page shows it), the per-board
// notifiers that load it (boardInfoProvider, keyed by board id), the board the community
// pane shows (currentBoardProvider) and whether the community search lies over the pane.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/async/task.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace community {

struct BoardInfo {
  std::int64_t id = 0;
  std::string name;
  std::string avatar;
  std::string createBy;
  std::int64_t needCoin = 0;
  std::int64_t lastActive = 0;
  std::int64_t memberNum = 0;
  std::int64_t postNum = 0;
  std::int64_t groupNum = 0;
  std::int64_t visibleRange = 0;
  std::int64_t publishAuthority = 0;
  std::string isFollowed = "0";
  // The owner's card and the administrators' cards as the service sends them (keys spelt
  // as it spells them); shared between copies of a record, never changed.
  std::shared_ptr<const nlohmann::json> baCreater;
  std::shared_ptr<const nlohmann::json> baMangers;
};

// Every field at its default (an empty owner map and administrator list), then the id.
BoardInfo initBoardInfo(std::int64_t id);

// Fills `fresh` from a getBoardInfo answer. False when the answer's code is not 1 (nothing
// filled). Throws when the text is not a JSON envelope or a value has another type than
// the record's (a null name, a text count): the filling is not tolerant, so a broken
// answer never shows as a half-filled board. A missing or null owner or administrator
// list gives the empty one. The id is never taken from the answer.
bool fillBoardInfo(const std::string& answer, BoardInfo& fresh);

class BoardInfoNotifier : public core::Notifier<BoardInfo> {
 public:
  explicit BoardInfoNotifier(std::int64_t boardId);
  // Asks the service for the board and publishes the filled record; an answer with another
  // code keeps the state. A failed request or a broken answer fails the task and publishes
  // nothing. The caller keeps the notifier alive until the task ends.
  core::Task<void> loadBoardInfo();
};

inline const core::FamilyProvider<BoardInfoNotifier, std::int64_t> boardInfoProvider{
    "boardInfoProvider", [](core::Container&, const std::int64_t& boardId) {
      return core::makeHolder<BoardInfoNotifier>(boardId);
    }};

class CurrentBoardNotifier : public core::Notifier<BoardInfo> {
 public:
  CurrentBoardNotifier();
  // Publishes a copy of every field of `board` (the owner and administrators shared).
  void setCurrentBoard(const BoardInfo& board);
};

inline const core::Provider<CurrentBoardNotifier> currentBoardProvider{
    "currentBoardProvider",
    [](core::Container&) { return core::makeHolder<CurrentBoardNotifier>(); }};

// True while the community search lies over the community pane.
inline const core::Provider<core::StateHolder<bool>> communitySearchOpenProvider =
    core::stateProvider("communitySearchOpenProvider", false);

}  // namespace community
