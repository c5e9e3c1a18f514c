// communityPageKey: the board post list's page state while that list is mounted, so that any
// code can refresh it (scroll to the top, reload page 1); empty while it is not shown. The
// key holds the state weakly: a page that goes away leaves it empty by itself.
#pragma once

#include <memory>

namespace community {

class BoardPageState {
 public:
  virtual ~BoardPageState() = default;
  virtual void refreshBoardPage() = 0;
};

class CommunityPageKey {
 public:
  void attach(const std::shared_ptr<BoardPageState>& state) { state_ = state; }
  // Leaves the key empty when `state` is the one attached.
  void detach(const BoardPageState* state);
  std::shared_ptr<BoardPageState> currentState() const { return state_.lock(); }

 private:
  std::weak_ptr<BoardPageState> state_;
};

CommunityPageKey& communityPageKey();

// refreshBoardPage on the mounted board page; nothing when none is mounted.
void refreshBoardPage();

}  // namespace community
