// The stand-in's board administration: ba/create, ba/edit, ba/manage and ba/delete answer
// code 1 and report each accepted change; ba/follower-list pages a board's followers
// (put in, or generated on demand so 10,000 cost nothing) filtered by `memberName` in the
// nickname or the id; ba/manage-setting changes a follower's `userLevel`. Tests refuse an
// endpoint with a code, replace its answer body, hold answers back and read what was asked
// from the service's recorded requests. The state lives as long as the handlers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace standin {

class StandinService;
class CommunityStandin;
class BoardListStandin;
struct RecordedRequest;

inline constexpr char kCommunityBoardCreatePath[] = "v1/community/ba/create";
inline constexpr char kCommunityBoardEditPath[] = "v1/community/ba/edit";
inline constexpr char kCommunityBoardManagePath[] = "v1/community/ba/manage";
inline constexpr char kCommunityBoardDeletePath[] = "v1/community/ba/delete";
inline constexpr char kCommunityFollowerListPath[] = "v1/community/ba/follower-list";
inline constexpr char kCommunityMemberLevelPath[] = "v1/community/ba/manage-setting";

class BoardAdminStandin {
 public:
  explicit BoardAdminStandin(StandinService& service);
  ~BoardAdminStandin();
  BoardAdminStandin(const BoardAdminStandin&) = delete;
  BoardAdminStandin& operator=(const BoardAdminStandin&) = delete;

  // Followers of a board ({userId, nickname, avatarUrl, userLevel}), in order.
  void putFollowers(std::int64_t boardId, std::vector<nlohmann::json> followers);
  // `count` generated followers after those put in: ids "2" followed by six digits,
  // nicknames "成员 N".
  void addGeneratedFollowers(std::int64_t boardId, int count);
  // A follower as the stand-in now holds it (null when there is none).
  nlohmann::json follower(std::int64_t boardId, const std::string& userId) const;

  // Answers of `path` carry this code and msg with no data (1: normal answers again).
  void setCode(const std::string& path, int code, const std::string& msg);
  // Answers of `path` have this body instead (none: normal answers again).
  void setBody(const std::string& path, std::optional<std::string> body);
  // Answers of `path` are held back this long.
  void setDelay(const std::string& path, std::chrono::milliseconds delay);
  // The id the next created board gets.
  void setNextBoardId(std::int64_t id);
  // Runs for each accepted create, edit, manage or delete: the path, the request's body
  // and its viewer (the `token` header).
  void setOnChange(std::function<void(const std::string& path, const nlohmann::json& body,
                                      const RecordedRequest& request)>
                       onChange);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The demo's board administration over its community and board lists: created boards go
// first into the own list, changes reach the lists and ba/info, and two boards have
// followers (45 and 10,000).
void installBoardAdminDemo(StandinService& service, CommunityStandin& community,
                           BoardListStandin& lists);

}  // namespace standin
