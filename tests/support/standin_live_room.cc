/*
 * Serves a small store of rooms that can be looked up, renamed and closed over HTTP. Handlers and
 * accessors share one State, so a rename made by a request shows in titleOf() and in the next
 * room-info answer. Closing only marks the id and asks the fake SFU to end its room; the stored
 * record stays.
 */
#include "tests/support/standin_live_room.h"

#include <libsoup/soup.h>

#include <cstdlib>
#include <map>
#include <set>

#include "tests/support/standin_service.h"

namespace standin {

using nlohmann::json;

struct LiveRoomStandin::State {
  std::map<std::string, json> rooms;
  std::set<std::string> closed;
  std::string sfuUrl;
};

namespace {

std::string roomIdOf(const RecordedRequest& request) {
  const json body = json::parse(request.body, nullptr, false);
  return body.is_object() && body.value("roomId", json()).is_string() ? body["roomId"] : "";
}

// Asks the fake SFU to end its room; nothing waits for the answer.
void closeOnSfu(const std::string& wsUrl, const std::string& room) {
  // An unset address is "" and ends here, so closing then has no effect beyond the mark in the
  // State.
  if (wsUrl.rfind("ws://", 0) != 0) return;
  // Escaping keeps an id from breaking the query: "a&b" is sent as "a%26b".
  char* escaped = g_uri_escape_string(room.c_str(), nullptr, FALSE);
  const std::string address = "http" + wsUrl.substr(2) + "/control?cmd=close&room=" + escaped;
  g_free(escaped);
  SoupSession* session = soup_session_new();
  SoupMessage* message = soup_message_new("GET", address.c_str());
  if (!message) {
    g_object_unref(session);
    return;
  }
  soup_session_send_and_read_async(
      session, message, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer) {
        // The result must be collected even though it is ignored; on failure the body is null. The
        // session's creating reference is released here, not in closeOnSfu(), because the request
        // is still running when that returns.
        GBytes* body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr);
        if (body) g_bytes_unref(body);
        g_object_unref(source);
      },
      nullptr);
  g_object_unref(message);
}

}  // namespace

LiveRoomStandin::LiveRoomStandin(StandinService& service) : state_(std::make_shared<State>()) {
  std::shared_ptr<State> state = state_;
  service.on("POST", "v1/live/room-info", [state](const RecordedRequest& r) {
    auto it = state->rooms.find(roomIdOf(r));
    if (it == state->rooms.end()) return Reply{.body = jsonEnvelope(nullptr, 0, "房间不存在")};
    return Reply{.body = jsonEnvelope({{"room", it->second}})};
  });
  service.on("POST", "v1/live/title-edit", [state](const RecordedRequest& r) {
    const json body = json::parse(r.body, nullptr, false);
    auto it = state->rooms.find(roomIdOf(r));
    // The order matters: value() throws on a body that is not an object. Such a body gives the id
    // "", which finds no room unless one was put under "", so the test stops at its first half.
    if (it == state->rooms.end() || !body.value("title", json()).is_string()) {
      return Reply{.body = jsonEnvelope(nullptr, 0, "房间不存在")};
    }
    it->second["title"] = body["title"];
    return Reply{.body = jsonEnvelope(nullptr)};
  });
  service.on("POST", "v1/live/close", [state](const RecordedRequest& r) {
    const std::string room = roomIdOf(r);
    // The id is not checked against the stored rooms, so closing an unknown room also succeeds and
    // is marked.
    state->closed.insert(room);
    closeOnSfu(state->sfuUrl, room);
    return Reply{.body = jsonEnvelope(nullptr)};
  });
  service.onJson("POST", "v1/live/hang_up", nullptr);
}

LiveRoomStandin::~LiveRoomStandin() = default;

// Replaces the whole record, including a title changed by a request, but does not clear an earlier
// closed mark.
void LiveRoomStandin::putRoom(const std::string& roomId, const std::string& title,
                              const std::string& createBy) {
  state_->rooms[roomId] = {{"roomId", roomId}, {"title", title}, {"createBy", createBy}};
}

void LiveRoomStandin::setSfuUrl(const std::string& url) { state_->sfuUrl = url; }

std::string LiveRoomStandin::titleOf(const std::string& roomId) const {
  auto it = state_->rooms.find(roomId);
  return it == state_->rooms.end() ? "" : it->second.value("title", "");
}

bool LiveRoomStandin::closed(const std::string& roomId) const {
  return state_->closed.count(roomId) > 0;
}

void installLiveRoomDemo(StandinService& service) {
  // The handlers keep the state alive; the object itself may go.
  LiveRoomStandin rooms(service);
  rooms.putRoom("demo-room", "周末语音聊天", "10001");
  if (const char* url = std::getenv("LARKBAY_LIVE_KIT_URL")) rooms.setSfuUrl(url);
}

}  // namespace standin
