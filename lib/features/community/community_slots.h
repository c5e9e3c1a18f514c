// What the community tab opens from other parts of the community. Each part fills its slot
// (or registers its page under the key) in its own install(); while a slot is empty the
// entry does nothing and a pane or drawer shows a placeholder. Main loop only.
//
//   // The search panel over the tab's right pane; it closes itself by writing false to
//   // communitySearchOpenProvider and opens a chosen board with community::openBoard:
//   app::registerOverlay(community::kCommunitySearchOverlay, &buildSearchPage);
//   // The current board's related groups in the tab's own end drawer (it follows
//   // currentBoardProvider):
//   app::registerEndDrawerPage(community::kBoardGroupsDrawer, &buildBoardGroupsPage);
//   // A pane of communityViewProvider (2 my posts, 3 collected, 5 reward records, 6 blocked):
//   community::registerCommunityPane(2, &buildMyPosts);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/home/home_registry.h"
#include "core/async/task.h"

namespace Gtk {
class Widget;
}

namespace community {

inline constexpr char kCommunitySearchOverlay[] = "communitySearch";
inline constexpr char kBoardGroupsDrawer[] = "boardGroups";

// Community pane values besides the board page (app::kCommunityBoardPage).
inline constexpr int kCommunityMyPosts = 2;
inline constexpr int kCommunityCollectedPosts = 3;
inline constexpr int kCommunityRewardRecords = 5;
inline constexpr int kCommunityBlockedAuthors = 6;

// A board map shared between a list row and the dialog that edits it in place.
using BoardHolder = std::shared_ptr<nlohmann::json>;

struct CommunitySlots {
  // The board form: create mode without a board. Completes with the result map when it
  // closed after saving, none otherwise.
  std::function<core::Task<std::optional<nlohmann::json>>(Gtk::Widget& context)> createBoardForm;
  // The board settings of the held board, which the dialog may write into. Completes with
  // the result map ({"delete": 1} after a delete) or none.
  std::function<core::Task<std::optional<nlohmann::json>>(Gtk::Widget& context, BoardHolder board)>
      boardSettings;
  // The board's followers: {id, createBy, name, memberNum}.
  std::function<void(Gtk::Widget& context, nlohmann::json board)> boardMembers;
};

CommunitySlots& communitySlots();

// The page of a community pane value; the pane shows it while communityViewProvider holds
// that value.
void registerCommunityPane(int view, app::PageBuilder build);
const app::PageBuilder* communityPane(int view);

}  // namespace community
