// The demo's board lists of the community tab: popular, all (45 boards, 39 of them small
// generated ones), followed and the user's own, and the post move.
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_board_admin.h"
#include "tests/support/standin_community.h"
#include "tests/support/standin_community_boards.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

// These four numbers are the keys under which setBoards files a list, so their values matter and
// their order here does not.
constexpr int kDemoListPopular = 2;
constexpr int kDemoListAll = 4;
constexpr int kDemoListFollowed = 1;
constexpr int kDemoListOwn = 3;
// Starting at 101 stays clear of the written-out boards 1 to 6; with those six, the 39 extra ones
// make up the list of 45.
constexpr std::int64_t kDemoFirstExtraBoard = 101;
constexpr int kDemoExtraBoards = 39;
constexpr int kDemoExtraBoardPosts = 25;

// Builds a list entry as the first demo user sees it: isAdmin is 100 for the boards that user
// created, 2 where the user is an administrator and 0 elsewhere.
nlohmann::json demoListBoard(std::int64_t id, const std::string& name, const std::string& owner,
                             int members, int posts, int isAdmin, int publishAuthority = 0) {
  return {{"id", id},
          {"name", name},
          {"avatar", demoAvatarUrl("ba" + std::to_string(id), name)},
          {"createBy", owner},
          {"isAdmin", isAdmin},
          {"memberNum", members},
          {"postNum", posts},
          {"groupNum", 1},
          {"visibleRange", 0},
          {"publishAuthority", publishAuthority}};
}

}  // namespace

// Names, owners, member counts and publishAuthority repeat what putDemoBoards sets, so a list
// entry and its board page agree only while both are edited together.
void installCommunityBoardListsDemo(StandinService& service, CommunityStandin& community) {
  const nlohmann::json desktop = demoListBoard(1, "桌面客户端", kDemoUserId, 128, 12, 100);
  const nlohmann::json photo = demoListBoard(2, "摄影分享", "10003", 356, 8, 2, 1);
  const nlohmann::json reading = demoListBoard(3, "读书会", kSecondDemoUserId, 42, 5, 0, 2);
  const nlohmann::json longBoard = demoListBoard(4, "万帖试验场", "10004", 9, 10000, 0);
  const nlohmann::json notes = demoListBoard(5, "我的笔记", kDemoUserId, 0, 1, 100, 2);
  const nlohmann::json hiking = demoListBoard(6, "山野徒步", "100002", 23, 3, 0);
  std::vector<nlohmann::json> all = {desktop, photo, reading, longBoard, notes, hiking};
  for (nlohmann::json extra :
       generatedBoardMaps(kDemoFirstExtraBoard, kDemoExtraBoards, "10004")) {
    // dump() prints a numeric id without quotes, giving "ba101" for board 101.
    extra["avatar"] = demoAvatarUrl("ba" + extra["id"].dump(), extra["name"].get<std::string>());
    extra["postNum"] = kDemoExtraBoardPosts;
    all.push_back(extra);
    // The board's own record is a copy, made after the list entry was stored, so erasing isAdmin
    // and postNum here leaves them in the list.
    nlohmann::json ba = extra;
    ba["desc"] = "演示板块";
    ba["lastActive"] = 1765000000;
    ba["needCoin"] = 0;
    ba.erase("isAdmin");
    ba.erase("postNum");
    community.putBoard(ba, nullptr, nullptr);
    // Uses the constant that also fills postNum, so the number shown in the list matches the posts
    // added.
    community.addGeneratedPosts(extra["id"].get<std::int64_t>(), kDemoExtraBoardPosts);
  }
  BoardListStandin lists(service);
  lists.setBoards(kDemoListPopular, {longBoard, photo, desktop, reading});
  lists.setBoards(kDemoListAll, all);
  lists.setBoards(kDemoListFollowed, {desktop, photo, longBoard});
  lists.setBoards(kDemoListOwn, {desktop, notes});
  // Called last, when the lists it receives have been filled.
  installBoardAdminDemo(service, community, lists);
}

}  // namespace standin
