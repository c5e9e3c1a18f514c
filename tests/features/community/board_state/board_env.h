// The board state tests' set-up: the stand-in's community with two boards, the client on
// it, the application container fresh for each test, and the log recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_container.h"
#include "core/log/log.h"
#include "core/state/container.h"
#include "features/community/board_info.h"
#include "features/community/community_page_key.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_community.h"
#include "tests/support/standin_service.h"

namespace boardtest {

using Json = nlohmann::json;

// Provides the fixture and the JSON builders that the board state tests share. SetUp starts a new
// service, points the client at it, puts in board 11 with an owner and a manager card and board 12
// without cards, and then resets the application container. Tests read the providers through
// container() and the written log lines through log_.
inline constexpr std::int64_t kBoardA = 11;
inline constexpr std::int64_t kBoardB = 12;

inline Json boardMap(std::int64_t id, const std::string& name) {
  return {{"id", id},
          {"name", name},
          {"avatar", "https://cdn.test/ba" + std::to_string(id) + ".png"},
          {"createBy", "10001"},
          {"memberNum", 5},
          {"groupNum", 2},
          {"lastActive", 1765000000},
          {"needCoin", 1},
          {"visibleRange", 0},
          {"publishAuthority", 1}};
}

inline Json postMap(std::int64_t id, std::int64_t boardId) {
  return {{"id", id}, {"baId", boardId}, {"title", "帖子" + std::to_string(id)}};
}

// Ids run upwards from firstId: postMaps(101, 3, kBoardB) gives 101, 102 and 103.
inline std::vector<Json> postMaps(std::int64_t firstId, int count, std::int64_t boardId) {
  std::vector<Json> out;
  for (int i = 0; i < count; ++i) out.push_back(postMap(firstId + i, boardId));
  return out;
}

// A mounted board page: counts its refreshes.
class CountingBoardPage : public community::BoardPageState {
 public:
  void refreshBoardPage() override { ++refreshes; }
  int refreshes = 0;
};

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<standin::StandinService>();
    testsupport::useStandinApi(*service_);
    community_ = std::make_unique<standin::CommunityStandin>(*service_);
    community_->putBoard(boardMap(kBoardA, "摄影分享"),
                         Json{{"user_id", "10001"}, {"nickname", "演示用户"}, {"avatar_url", ""}},
                         Json::array({Json{{"user_id", "10002"}, {"nickname", "林晓雨"}}}));
    community_->putBoard(boardMap(kBoardB, "读书会"), nullptr, nullptr);
    app::resetAppContainer();
    // The sink captures this fixture, so it must not stay installed after the test; the earlier
    // one is kept for TearDown to put back.
    previousSink_ = core::setAppLogSink([this](std::string_view line) { log_.emplace_back(line); });
  }
  void TearDown() override {
    app::resetAppContainer();
    testsupport::drainLoop();
    core::setAppLogSink(previousSink_);
  }

  core::Container& container() { return app::appContainer(); }
  const community::BoardInfo& current() {
    return container().get(community::currentBoardProvider)->state();
  }

  std::unique_ptr<standin::StandinService> service_;
  // Built on *service_, so it is declared after it and destroyed before it.
  std::unique_ptr<standin::CommunityStandin> community_;
  std::vector<std::string> log_;
  core::LogSink previousSink_;
};

}  // namespace boardtest
