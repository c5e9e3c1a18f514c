// The stand-in's add-by-ID lookups (Protocol Buffers): v1/group/info-add-friend finds the
// group whose id is the text and the group whose passphrase is the text (either may be
// missing); v1/bot/add-friend-bot-info finds a bot by id and refuses an unknown one. Tests
// and the demo put the findable groups and bots in. The state lives as long as the handlers.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace standin {

class StandinService;

inline constexpr char kGroupAddInfoPath[] = "v1/group/info-add-friend";
inline constexpr char kBotAddInfoPath[] = "v1/bot/add-friend-bot-info";
inline constexpr char kBotNotFound[] = "机器人不存在";

struct FindableGroup {
  std::string id;
  std::string name;
  std::string passphrase;  // "" for none
  std::string introduction;
  int alwaysAgree = 0;
  std::string avatarUrl;
};

struct FindableBot {
  std::string id;
  std::string name;
  std::string description;
  std::string avatarUrl;
};

class AddFriendStandin {
 public:
  explicit AddFriendStandin(StandinService& service);
  ~AddFriendStandin();
  AddFriendStandin(const AddFriendStandin&) = delete;
  AddFriendStandin& operator=(const AddFriendStandin&) = delete;

  void setGroups(std::vector<FindableGroup> groups);
  void setBots(std::vector<FindableBot> bots);
  // Every group lookup is refused with this header code (proto::StatusCode) and message;
  // code 1 answers from the groups again.
  void setGroupRefusal(int code, const std::string& message);
  // The texts looked up, oldest first.
  std::vector<std::string> groupTexts() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
