// The stand-in's community search and group lists: community/search finds the boards and
// posts put in whose name, desc, title or content holds the keyword (ASCII letters in any
// case), `size` posts a page with the matching boards on every page; ba/group-list answers
// a board's related groups and posts/group-posts a group's posts, `size` a page. Tests put
// the records in, refuse or fail an endpoint, hold its answers back, and read what was
// asked from the service's recorded requests. The state lives as long as the handlers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace standin {

class StandinService;

inline constexpr char kCommunitySearchPath[] = "v1/community/search";
inline constexpr char kCommunityBoardGroupsPath[] = "v1/community/ba/group-list";
inline constexpr char kCommunityGroupPostsPath[] = "v1/community/posts/group-posts";

class CommunityFindStandin {
 public:
  explicit CommunityFindStandin(StandinService& service);
  ~CommunityFindStandin();
  CommunityFindStandin(const CommunityFindStandin&) = delete;
  CommunityFindStandin& operator=(const CommunityFindStandin&) = delete;

  // What the search looks through, in this order.
  void addSearchBoards(const std::vector<nlohmann::json>& boards);
  void addSearchPosts(const std::vector<nlohmann::json>& posts);
  // The related groups of a board, in order.
  void putBoardGroups(std::int64_t boardId, std::vector<nlohmann::json> groups);
  // A group's posts, in order; `count` generated ones after them (made when a page of them
  // is asked for, so 10,000 cost nothing).
  void putGroupPosts(const std::string& groupId, std::vector<nlohmann::json> posts);
  void addGeneratedGroupPosts(const std::string& groupId, int count);

  // Answers of `path` carry this code and msg with no data (1: normal answers again).
  void setCode(const std::string& path, int code, const std::string& msg);
  // Answers of `path` are HTTP 500 with an empty body while set.
  void setFailing(const std::string& path, bool failing);
  // Answers of `path` are held back this long; search answers for one keyword only.
  void setDelay(const std::string& path, std::chrono::milliseconds delay);
  void setSearchDelay(const std::string& keyword, std::chrono::milliseconds delay);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// A generated post of a group, as posts/group-posts lists it.
nlohmann::json generatedGroupPost(const std::string& groupId, int n);

// The demo's search, board groups and group posts.
void installCommunityFindDemo(StandinService& service);

}  // namespace standin
