// The stand-in's chat information endpoints (Protocol Buffers): v1/user/get-user,
// v1/bot/bot-info and v1/group/info. Tests put records in, make one kind refuse with a
// header code or fail with HTTP 500, hold answers back, and read the ids asked for. An id
// without a record is refused with the kind's not-found code. The state lives as long as
// the handlers, so the object may go away first.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace proto {
class Bot;
class Group;
class User2;
}  // namespace proto

namespace standin {

class StandinService;

inline constexpr char kUserInfoPath[] = "v1/user/get-user";
inline constexpr char kBotInfoPath[] = "v1/bot/bot-info";
inline constexpr char kGroupInfoPath[] = "v1/group/info";

enum class InfoKind { user, bot, group };

class ChatInfoStandin {
 public:
  explicit ChatInfoStandin(StandinService& service);
  ~ChatInfoStandin();
  ChatInfoStandin(const ChatInfoStandin&) = delete;
  ChatInfoStandin& operator=(const ChatInfoStandin&) = delete;

  // Keyed by userId, botId and groupId; a later record with the same id replaces.
  void putUser(const proto::User2& user);
  void putBot(const proto::Bot& bot);
  void putGroup(const proto::Group& group);

  // The mute switch of whichever record has this id (the service keeps one per chat).
  void setNoNotify(const std::string& chatId, int noNotify);

  // Every answer of that kind carries this header code (a proto::StatusCode) and message;
  // code 1 (success) answers from the records again.
  void setRefusal(InfoKind kind, int code, const std::string& message);
  // While set, that kind answers 500 with an empty body.
  void setOffline(InfoKind kind, bool offline);
  // Answers of that kind are held this long.
  void setDelay(InfoKind kind, std::chrono::milliseconds delay);

  // The ids asked for, oldest first.
  std::vector<std::string> requestedIds(InfoKind kind) const;

  struct State;
  // The records, for the stand-in's chat information actions.
  std::shared_ptr<State> state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

// The demo service's records: the twenty users, ten groups and seven bots of the demo
// address book, with profiles, members, administrators, tags, remarks and roles (groups the
// demo user owns, one with a board, administers and only joined; its own bot, others' bots
// and a notice bot), and the actions of the chat information page on them.
void installChatInfoDemo(StandinService& service);
// The chat information page's actions on those records (after the bot console's stand-in).
void installChatInfoActionsDemo(StandinService& service);

}  // namespace standin
