// The stand-in's friend and group applications: POST v1/friend/request-list (protobuf, pages
// of the held items, nothandleTotal = the unanswered ones), the answers v1/friend/agree-apply,
// v1/group/agree-invite, v1/friend/ignore-apply, v1/friend/delete-request, the check
// v1/group/member-is-removed, and v1/friend/delete-friend (JSON envelopes). Answers change
// the held items as the service would; tests may script a refusal per request id, fail a
// page, hold answers back, and read the requests. The state lives as long as the handlers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/proto/conversation.pb.h"

namespace standin {

class StandinService;
struct RecordedRequest;

inline constexpr char kRequestListPath[] = "v1/friend/request-list";
inline constexpr char kAgreeApplyPath[] = "v1/friend/agree-apply";
inline constexpr char kAgreeInvitePath[] = "v1/group/agree-invite";
inline constexpr char kIgnoreApplyPath[] = "v1/friend/ignore-apply";
inline constexpr char kDeleteRequestPath[] = "v1/friend/delete-request";
inline constexpr char kMemberRemovedPath[] = "v1/group/member-is-removed";
inline constexpr char kDeleteFriendPath[] = "v1/friend/delete-friend";

class ApplicationsStandin {
 public:
  explicit ApplicationsStandin(StandinService& service);
  ~ApplicationsStandin();
  ApplicationsStandin(const ApplicationsStandin&) = delete;
  ApplicationsStandin& operator=(const ApplicationsStandin&) = delete;

  // The items of `userId` (the signed-in user, as userOf tells); "" for every user without
  // items of their own.
  void setRequests(std::vector<proto::FriendRequestItem> items, const std::string& userId = "");
  std::vector<proto::FriendRequestItem> requests(const std::string& userId = "") const;
  // Who sent a request (the demo reads the token); unset, everyone is "".
  void setUserOf(std::function<std::string(const RecordedRequest&)> userOf);
  // The next answers for this request id, of agree-apply, agree-invite and ignore-apply.
  void refuse(std::int64_t requestId, int code, const std::string& msg);
  // The page answers 500 until cleared with 0.
  void failPage(int page);
  // Every endpoint answers 500.
  void setOffline(bool offline);
  void setDelay(std::chrono::milliseconds delay);
  // An earlier removal of `userId` from `groupId`.
  void addRemoval(const std::string& groupId, const std::string& userId,
                  const std::string& operatorName, const std::string& timeText);
  // delete-friend: the next answers are this refusal (code 1 again to accept).
  void setDeleteFriendAnswer(int code, const std::string& msg);
  // Runs after every accepted delete-friend, with its chatId and chatType.
  void onFriendDeleted(std::function<void(const std::string&, int)> handler);
  // Runs after every accepted agree-apply or agree-invite with agree 1.
  void onAccepted(std::function<void(const proto::FriendRequestItem&)> handler);
  // Pages asked for, in order.
  std::vector<int> pagesAsked() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// One item of a kind: typ 1 friend (chatType 1) or join (2), typ 2 invitation of the user
// (1) or of the user's bot (3), typ 3 a dissolved group.
proto::FriendRequestItem applicationItem(std::int64_t requestId, int typ, int chatType,
                                         const std::string& senderId, const std::string& senderName,
                                         const std::string& groupId = "",
                                         const std::string& groupName = "");

}  // namespace standin
