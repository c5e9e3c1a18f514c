// The stand-in's call endpoints of the controller, the member picker and the rooms list:
// v1/live/busy, refuse, invite (code 1), add (a join token, or none), stream-info (a server
// address and key) and v1/group/live-room (the rooms put in per group). Every request is
// recorded by the service as usual.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace standin {

class StandinService;

class LiveCallsStandin {
 public:
  explicit LiveCallsStandin(StandinService& service);
  ~LiveCallsStandin();
  LiveCallsStandin(const LiveCallsStandin&) = delete;
  LiveCallsStandin& operator=(const LiveCallsStandin&) = delete;

  // The room records v1/group/live-room lists for the group (objects as the server sends).
  void putRooms(const std::string& groupId, nlohmann::json rooms);
  // What v1/live/add answers as data.joinToken ("" for a room that needs a new call).
  void setJoinToken(const std::string& token);
  void setStreamInfo(const std::string& url, const std::string& streamKey);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// The demo group's two open rooms and the push-stream settings.
void installLiveCallsDemo(StandinService& service);

}  // namespace standin
