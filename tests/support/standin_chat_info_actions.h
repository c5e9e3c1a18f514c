// The stand-in's chat information actions, changing the records of a ChatInfoStandin so that
// its answers follow: v1/group/edit-group (Protocol Buffers, a full rewrite: an empty
// avatarUrl erases the avatar), v1/bot/edit-bot, v1/group/recommend/switch,
// v1/friend/set-black-list, v1/msg/clean, v1/bot/stop-bot, v1/group/dismiss-group,
// /v1/community/ba/relate-group-cancel and v1/friend/delete-friend. Tests refuse a path with
// a code and message, fail it with HTTP 500 or hold its answers back. The state lives as long
// as the handlers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>

namespace standin {

class ChatInfoStandin;
class StandinService;

inline constexpr char kEditGroupEndpoint[] = "v1/group/edit-group";
inline constexpr char kEditBotInfoEndpoint[] = "v1/bot/edit-bot";
inline constexpr char kRecommendEndpoint[] = "v1/group/recommend/switch";
inline constexpr char kBlackListEndpoint[] = "v1/friend/set-black-list";
inline constexpr char kCleanEndpoint[] = "v1/msg/clean";
inline constexpr char kStopBotEndpoint[] = "v1/bot/stop-bot";
inline constexpr char kDismissEndpoint[] = "v1/group/dismiss-group";
inline constexpr char kBoardCancelEndpoint[] = "v1/community/ba/relate-group-cancel";
inline constexpr char kDeleteFriendEndpoint[] = "v1/friend/delete-friend";

class ChatInfoActionsStandin {
 public:
  struct Options {
    // The bot console's stand-in answers edit-bot: the records only follow its edits.
    bool botConsoleAnswersEdits = false;
    // Told of each chat delete-friend removed (the demo takes it off the conversations).
    std::function<void(const std::string& chatId)> onDeleted;
  };
  ChatInfoActionsStandin(StandinService& service, ChatInfoStandin& info);
  ChatInfoActionsStandin(StandinService& service, ChatInfoStandin& info, Options options);
  ~ChatInfoActionsStandin();

  // A header code (Protocol Buffers paths) or envelope code (JSON paths) with this message;
  // code 1 answers normally again.
  void refuse(const std::string& path, int code, const std::string& message);
  void setOffline(const std::string& path, bool offline);
  void setDelay(const std::string& path, std::chrono::milliseconds delay);

  // Chats that left the user's list through delete-friend.
  std::set<std::string> deletedChats() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
