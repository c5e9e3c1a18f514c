/*
 * Answers the call endpoints with canned data held in one State. The constructor registers the
 * handlers, each holding a shared pointer to that State, and the setters write to it afterwards.
 * Handlers read the State at the time of a request, so a change shows from the next answer on. The
 * demo installer fills in a join token and two rooms and leaves the stream settings at their
 * defaults.
 */
#include "tests/support/standin_live_calls.h"

#include <chrono>
#include <map>

#include "tests/support/standin_livekit.h"
#include "tests/support/standin_service.h"

namespace standin {

using nlohmann::json;

struct LiveCallsStandin::State {
  std::map<std::string, json> rooms;
  std::string joinToken = "standin-join-token";
  std::string url = "rtmp://127.0.0.1:1935/live";
  std::string streamKey = "standin-stream-key";
};

LiveCallsStandin::LiveCallsStandin(StandinService& service)
    : state_(std::make_shared<State>()) {
  // A copy of the pointer is captured instead of `this`, so the handlers stay valid after the
  // object is destroyed.
  std::shared_ptr<State> state = state_;
  for (const char* path : {"v1/live/busy", "v1/live/refuse", "v1/live/invite"}) {
    service.onJson("POST", path, nullptr);
  }
  service.on("POST", "v1/live/add", [state](const RecordedRequest&) {
    return Reply{.body = jsonEnvelope({{"joinToken", state->joinToken}})};
  });
  service.on("POST", "v1/live/stream-info", [state](const RecordedRequest&) {
    return Reply{.body = jsonEnvelope({{"url", state->url}, {"streamKey", state->streamKey}})};
  });
  service.on("POST", "v1/group/live-room", [state](const RecordedRequest& request) {
    // With exceptions off, malformed JSON parses to a discarded value, which is not an object.
    // That case, a missing groupId and a groupId of another type all give "" as the group.
    const json body = json::parse(request.body, nullptr, false);
    const std::string group =
        body.is_object() && body.value("groupId", json()).is_string() ? body["groupId"] : "";
    auto it = state->rooms.find(group);
    // A group nobody put rooms in gets an empty array with the usual success envelope, not an
    // error.
    return Reply{.body = jsonEnvelope({{"rooms", it == state->rooms.end() ? json::array()
                                                                         : it->second}})};
  });
}

LiveCallsStandin::~LiveCallsStandin() = default;

void LiveCallsStandin::putRooms(const std::string& groupId, json rooms) {
  state_->rooms[groupId] = std::move(rooms);
}

void LiveCallsStandin::setJoinToken(const std::string& token) { state_->joinToken = token; }

void LiveCallsStandin::setStreamInfo(const std::string& url, const std::string& streamKey) {
  state_->url = url;
  state_->streamKey = streamKey;
}

void installLiveCallsDemo(StandinService& service) {
  // The handlers keep the state alive; the object itself may go.
  LiveCallsStandin calls(service);
  // Joining the demo group's open room gets a token of the fake SFU's demo room.
  calls.setJoinToken(mintLiveKitToken({"10001", "演示用户", "demo-room", "", "演示用户"}));
  // Seconds since the epoch, read once at install. The rooms therefore start out 125 s (2 min 5 s)
  // and 1830 s (30 min 30 s) old and age as the demo runs.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  calls.putRooms("200002",
                 json::array({{{"roomId", "demo-room"},
                               {"chatId", "200002"},
                               {"title", ""},
                               {"nickname", "陈静"},
                               {"avatarUrl", ""},
                               {"count", 3},
                               {"createTime", now - 125}},
                              {{"roomId", "demo-room-2"},
                               {"chatId", "200002"},
                               {"title", "周六约球"},
                               {"nickname", "王磊"},
                               {"avatarUrl", ""},
                               {"count", 5},
                               {"createTime", now - 1830}}}));
}

}  // namespace standin
