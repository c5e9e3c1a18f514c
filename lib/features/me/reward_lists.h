// The reward record tabs of the coin records page ("文章打赏", "评论打赏") are the
// community's lists; the community fills these slots at start-up. Until it does, each tab
// shows a labelled placeholder.
#pragma once

#include <functional>

namespace Gtk {
class Widget;
}

namespace me {

struct RewardListSlots {
  // Given the page's mode (1 dialog, 2 embedded); returns a managed widget.
  std::function<Gtk::Widget*(int mode)> postRewardList;
  std::function<Gtk::Widget*(int mode)> commentRewardList;
};

RewardListSlots& rewardListSlots();

}  // namespace me
