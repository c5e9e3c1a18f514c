// The stand-in's group bot list: POST v1/group/bot-list with a GroupInfoRequest, answered
// with a GroupBotResponse holding the bots set for that group (none for any other group).
// The state lives as long as the handler, so the object may go away first.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace standin {

class StandinService;

inline constexpr char kGroupBotListPath[] = "v1/group/bot-list";

struct GroupBotEntry {
  std::string botId;
  std::string botName;
};

class GroupBotsStandin {
 public:
  explicit GroupBotsStandin(StandinService& service);
  ~GroupBotsStandin();
  GroupBotsStandin(const GroupBotsStandin&) = delete;
  GroupBotsStandin& operator=(const GroupBotsStandin&) = delete;

  void setBots(const std::string& groupId, std::vector<GroupBotEntry> bots);
  // While set, the endpoint answers 500 with an empty body.
  void setOffline(bool offline);
  // The group ids asked for, oldest first.
  std::vector<std::string> askedGroups() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
