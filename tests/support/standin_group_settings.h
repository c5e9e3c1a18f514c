// The stand-in's group settings and contact remarks, changing the records of a
// ChatInfoStandin so that later information answers follow: edit-auto-delete-message,
// edit-group-keyword, edit-my-group-nickname, shop-entry-status and edit-shop-entry,
// edit-stop-member-upload-group-file, msg-type-limit and v1/user/save-user-remarks (all
// JSON). Tests refuse a path with a code and message, fail it with HTTP 500 or replace the
// shop status answer. The state lives as long as the handlers.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace standin {

class ChatInfoStandin;
class StandinService;

inline constexpr char kAutoDeleteEndpoint[] = "v1/group/edit-auto-delete-message";
inline constexpr char kGroupKeywordEndpoint[] = "v1/group/edit-group-keyword";
inline constexpr char kMyNicknameEndpoint[] = "v1/group/edit-my-group-nickname";
inline constexpr char kShopStatusEndpoint[] = "v1/group/shop-entry-status";
inline constexpr char kEditShopEndpoint[] = "v1/group/edit-shop-entry";
inline constexpr char kStopUploadEndpoint[] = "v1/group/edit-stop-member-upload-group-file";
inline constexpr char kMsgTypeLimitEndpoint[] = "v1/group/msg-type-limit";
inline constexpr char kSaveRemarksEndpoint[] = "v1/user/save-user-remarks";

class GroupSettingsStandin {
 public:
  GroupSettingsStandin(StandinService& service, ChatInfoStandin& info);
  ~GroupSettingsStandin();

  // An envelope code with this message (code 1 answers normally again); an empty message
  // leaves "msg" out of the answer.
  void refuse(const std::string& path, int code, const std::string& message);
  void setOffline(const std::string& path, bool offline);
  // The group's shop entry position, answered as a number, or as text when `asText`.
  void setShopEntry(const std::string& groupId, int position, bool asText = false);
  // The whole body of the status answer, in place of the records (none: the records).
  void setShopStatusBody(std::optional<std::string> body);
  // The position edit-shop-entry last stored for the group (0 when never).
  int shopEntry(const std::string& groupId) const;
  // Told of every accepted remark save (the demo renames the friend's conversation row).
  void onRemarks(std::function<void(const std::string& friendId, const std::string& name)> told);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
