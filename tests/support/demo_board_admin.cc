// The demo's board administration: created boards go first into the own list and get a
// board page, renames and settings reach the lists and ba/info, deleted boards leave the
// lists; 桌面客户端 has 45 followers, 万帖试验场 10,000.
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/standin_board_admin.h"
#include "tests/support/standin_community.h"
#include "tests/support/standin_community_boards.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr int kDemoAdminOwnList = 3;
constexpr std::int64_t kDemoFollowedBoard = 1;
constexpr std::int64_t kDemoCrowdedBoard = 4;
constexpr int kDemoFollowedExtra = 42;
constexpr int kDemoCrowdedFollowers = 10000;

// Level is passed through as userLevel; the avatar is keyed by "u" plus the id, so user 10003 uses
// the key u10003.
nlohmann::json demoFollower(const std::string& id, const std::string& nickname, int level) {
  return {{"userId", id},
          {"nickname", nickname},
          {"avatarUrl", demoAvatarUrl("u" + id, nickname)},
          {"userLevel", level}};
}

}  // namespace

void installBoardAdminDemo(StandinService& service, CommunityStandin& community,
                           BoardListStandin& lists) {
  BoardAdminStandin admin(service);
  admin.putFollowers(kDemoFollowedBoard, {demoFollower(kDemoUserId, "演示用户", 100),
                                          demoFollower("10003", "陈一鸣", 2),
                                          demoFollower(kSecondDemoUserId, "第二账号", 0)});
  // Three named followers plus 42 generated ones give 45, the sum written out again in the count
  // table below; adding a named follower means changing the 3 there too.
  admin.addGeneratedFollowers(kDemoFollowedBoard, kDemoFollowedExtra);
  admin.addGeneratedFollowers(kDemoCrowdedBoard, kDemoCrowdedFollowers);
  // The counts the lists and the board pages show match the followers served.
  for (auto [id, count] : {std::pair{kDemoFollowedBoard, 3 + kDemoFollowedExtra},
                           std::pair{kDemoCrowdedBoard, kDemoCrowdedFollowers}}) {
    lists.updateBoard(id, {{"memberNum", count}});
    community.updateBoard(id, {{"memberNum", count}});
  }
  std::shared_ptr<CommunityStandin> boards = community.sharedHandle();
  std::shared_ptr<BoardListStandin> shownLists = lists.sharedHandle();
  admin.setOnChange([boards, shownLists](const std::string& path, const nlohmann::json& body,
                                         const RecordedRequest& request) {
    BoardListStandin& list = *shownLists;
    // A create request carries the new board's id under "id", the other paths under "baId"; a
    // missing key gives 0.
    const std::int64_t id =
        body.value(path == kCommunityBoardCreatePath ? "id" : "baId", std::int64_t{0});
    if (path == kCommunityBoardCreatePath) {
      nlohmann::json board = {{"id", id},
                              {"name", body.value("name", "")},
                              {"avatar", body.value("avatar", "")},
                              {"createBy", boards->viewerOf(request)},
                              {"memberNum", 0},
                              {"groupNum", 0},
                              {"visibleRange", 0},
                              {"publishAuthority", 0}};
      // The copy is taken before isAdmin and postNum are added, so those two reach only the list
      // entry.
      nlohmann::json ba = board;
      ba["desc"] = "";
      ba["lastActive"] = 0;
      ba["needCoin"] = 0;
      boards->putBoard(ba, nullptr, nullptr);
      board["isAdmin"] = 100;
      board["postNum"] = 0;
      list.prependBoard(kDemoAdminOwnList, board);
      return;
    }
    if (path == kCommunityBoardDeletePath) {
      list.removeBoard(id);
      return;
    }
    // baId only selects the board, so it is dropped and every other key of the body is passed on
    // as a changed field.
    nlohmann::json fields = body;
    fields.erase("baId");
    list.updateBoard(id, fields);
    boards->updateBoard(id, fields);
  });
}

}  // namespace standin
