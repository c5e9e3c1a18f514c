// The stand-in's lists of the "我的" panes: v1/community/posts/my-post-list (the user's
// drafts first, then the user's posts on the boards, then the posts put in here and the
// generated ones), posts/post-collect-list (the posts collected on the boards, then those put
// in here), reward-record (per `typ`, "post" or "comment") and black-list (the community
// stand-in's blocked authors, whom its set-black-list removes). Each answers `size` rows of
// page `page` in data.posts, data.rewards or data.list. Tests refuse an endpoint with a code,
// fail it and hold its answers back; the requests are read from the service.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace standin {

class CommunityStandin;
class StandinService;

inline constexpr char kMyPostListPath[] = "v1/community/posts/my-post-list";
inline constexpr char kCollectedPostListPath[] = "v1/community/posts/post-collect-list";
inline constexpr char kRewardRecordPath[] = "v1/community/reward-record";
inline constexpr char kBlockedAuthorListPath[] = "v1/community/black-list";

class MyListsStandin {
 public:
  MyListsStandin(StandinService& service, const CommunityStandin& community);
  ~MyListsStandin();
  MyListsStandin(const MyListsStandin&) = delete;
  MyListsStandin& operator=(const MyListsStandin&) = delete;

  // Own posts of the user after those on the boards; then `count` generated ones (made when
  // their page is asked for: plain, Markdown and rich-text posts, drafts and rejected ones).
  void putMyPosts(const std::string& userId, nlohmann::json posts);
  // Their ids are `idBase` plus their number from 1; without `drafts` none is a draft.
  void addGeneratedMyPosts(const std::string& userId, int count, std::int64_t idBase = 0,
                           bool drafts = true);
  void putCollectedPosts(const std::string& userId, nlohmann::json posts);
  // Reward records of `typ` ("post" or "comment") the user received, newest first.
  void putRewardRecords(const std::string& userId, const std::string& typ, nlohmann::json records);

  // Every answer of `path` carries this code and msg with no data (1: normal answers again).
  void setCode(const std::string& path, int code, const std::string& msg);
  // Every answer of `path` is an HTTP 500 with an empty body while set.
  void setFailing(const std::string& path, bool failing);
  void setDelay(const std::string& path, std::chrono::milliseconds delay);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The demo's lists on the demo community.
void installMyListsDemo(StandinService& service, const CommunityStandin& community);

}  // namespace standin
