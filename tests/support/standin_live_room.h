// The endpoints a group room page calls: room information (title, creator), renaming,
// closing (the room ends on the fake SFU too) and hanging up. Requests are kept for tests.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace standin {

class StandinService;

class LiveRoomStandin {
 public:
  explicit LiveRoomStandin(StandinService& service);
  ~LiveRoomStandin();

  void putRoom(const std::string& roomId, const std::string& title, const std::string& createBy);
  // The fake SFU's address ("ws://127.0.0.1:PORT"), whose room of the same id v1/live/close ends.
  void setSfuUrl(const std::string& url);
  std::string titleOf(const std::string& roomId) const;
  bool closed(const std::string& roomId) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The demo's rooms: "demo-room" of the demo group, created by the demo user, on the fake SFU
// of `make run` (LARKBAY_LIVE_KIT_URL).
void installLiveRoomDemo(StandinService& service);

}  // namespace standin
