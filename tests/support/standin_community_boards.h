// The stand-in's board lists of the community tab and the post move: ba/following-ba-list
// answers the boards put in for its `typ`, `size` a page; posts/post-move answers code 1
// (or the scripted code) and reports each move. Tests read what was asked from the
// service's recorded requests. The state lives as long as the handlers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace standin {

class StandinService;

inline constexpr char kCommunityFollowingBoardsPath[] = "v1/community/ba/following-ba-list";
inline constexpr char kCommunityPostMovePath[] = "v1/community/posts/post-move";

class BoardListStandin {
 public:
  explicit BoardListStandin(StandinService& service);
  ~BoardListStandin();
  BoardListStandin(const BoardListStandin&) = delete;
  BoardListStandin& operator=(const BoardListStandin&) = delete;

  // The boards of list kind `typ`, in order.
  void setBoards(int typ, std::vector<nlohmann::json> boards);
  // Answers of `path` carry this code and msg with no data (1: normal answers again).
  void setCode(const std::string& path, int code, const std::string& msg);
  // Answers of `path` are held back this long.
  void setDelay(const std::string& path, std::chrono::milliseconds delay);
  // Answers of the list leave out data.ba.
  void setOmitList(bool omit);
  // Runs for each accepted move: (post id, target board id).
  void setOnMove(std::function<void(std::int64_t, std::int64_t)> onMove);
  // The board administration's changes: a board first in one list, fields merged into a
  // board of every list, a board out of every list.
  void prependBoard(int typ, nlohmann::json board);
  void updateBoard(std::int64_t id, const nlohmann::json& fields);
  void removeBoard(std::int64_t id);
  // Another handle on the same state: it stays usable after this object is gone.
  std::shared_ptr<BoardListStandin> sharedHandle() const;

  struct State;

 private:
  explicit BoardListStandin(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// `count` board maps with ids from `firstId`, named "板块 N".
std::vector<nlohmann::json> generatedBoardMaps(std::int64_t firstId, int count,
                                               const std::string& createBy);

}  // namespace standin
