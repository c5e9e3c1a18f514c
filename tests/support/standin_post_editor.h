// The stand-in's post editor endpoints, on the community stand-in's boards and posts:
// v1/community/posts/create (the post goes to the top of its board; a published draft is
// gone), create-draft (new or updated, answering data.id), cancel-draft, get-draft
// (data.post) and posts/edit. Drafts are kept per user and also listed among the user's
// posts. Tests refuse an endpoint with a code, fail it, hold its answers back and read the
// drafts. The state lives as long as the handlers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace standin {

class CommunityStandin;
class StandinService;

inline constexpr char kPostCreatePath[] = "v1/community/posts/create";
inline constexpr char kPostCreateDraftPath[] = "v1/community/posts/create-draft";
inline constexpr char kPostCancelDraftPath[] = "v1/community/posts/cancel-draft";
inline constexpr char kPostGetDraftPath[] = "v1/community/posts/get-draft";
inline constexpr char kPostEditPath[] = "v1/community/posts/edit";

class PostEditorStandin {
 public:
  PostEditorStandin(StandinService& service, const CommunityStandin& community);
  ~PostEditorStandin();
  PostEditorStandin(const PostEditorStandin&) = delete;
  PostEditorStandin& operator=(const PostEditorStandin&) = delete;

  // A draft of the user: {id, baId, title, content, contentType}.
  void putDraft(const std::string& userId, nlohmann::json draft);
  // The user's draft of that id (null when there is none).
  nlohmann::json draft(const std::string& userId, std::int64_t draftId) const;
  std::size_t draftCount(const std::string& userId) const;
  // The author fields of the user's new posts (senderNickname, senderAvatar, isVip).
  void putAuthor(const std::string& userId, nlohmann::json author);

  // Every answer of `path` carries this code and msg (1: normal answers).
  void setCode(const std::string& path, int code, const std::string& msg);
  // Every answer of `path` is an HTTP 500 with an empty body while set.
  void setFailing(const std::string& path, bool failing);
  void setDelay(const std::string& path, std::chrono::milliseconds delay);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The demo's editor endpoints on the demo community.
void installPostEditorDemo(StandinService& service, const CommunityStandin& community);

}  // namespace standin
