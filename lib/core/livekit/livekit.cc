#include "core/livekit/livekit.h"

#include <glib.h>

#include <algorithm>

#include "core/channels/event_router.h"
#include "core/channels/platform_channel.h"
#include "core/state/listener_list.h"

namespace core::livekit {

namespace {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

constexpr char kOnEvent[] = "onEvent";

TrackKind kindOf(const Value& v) {
  return v.asString() == "video" ? TrackKind::Video : TrackKind::Audio;
}

TrackSource sourceOf(const Value& v) {
  const std::string& s = v.asString();
  if (s == "camera") return TrackSource::Camera;
  if (s == "microphone") return TrackSource::Microphone;
  if (s == "screen_share") return TrackSource::ScreenShare;
  if (s == "screen_share_audio") return TrackSource::ScreenShareAudio;
  return TrackSource::Unknown;
}

ConnectionQuality qualityOf(const Value& v) {
  const std::string& s = v.asString();
  if (s == "excellent") return ConnectionQuality::Excellent;
  if (s == "good") return ConnectionQuality::Good;
  if (s == "poor") return ConnectionQuality::Poor;
  if (s == "lost") return ConnectionQuality::Lost;
  return ConnectionQuality::Unknown;
}

ConnectionState stateOf(const Value& v) {
  const std::string& s = v.asString();
  if (s == "connecting") return ConnectionState::Connecting;
  if (s == "connected") return ConnectionState::Connected;
  if (s == "reconnecting") return ConnectionState::Reconnecting;
  return ConnectionState::Disconnected;
}

void fillParticipant(Participant& p, const Value& v) {
  p.sid = v["sid"].asString();
  p.identity = v["identity"].asString();
  p.name = v["name"].asString();
  p.metadata = v["metadata"].asString();
  p.attributes.clear();
  for (const auto& [k, a] : v["attributes"].asMap()) p.attributes[k] = a.asString();
  p.joinedAt = v["joinedAt"].asInt(0);
  p.isSpeaking = v["isSpeaking"].asBool(false);
  p.audioLevel = v["audioLevel"].asDouble(0);
  const std::int64_t spoke = v["lastSpokeAt"].asInt(0);
  p.lastSpokeAt = spoke > 0 ? std::optional<std::int64_t>(spoke) : std::nullopt;
  p.connectionQuality = qualityOf(v["connectionQuality"]);
  p.publications.clear();
  for (const Value& t : v["publications"].asList()) {
    TrackPublication pub;
    pub.sid = t["sid"].asString();
    pub.name = t["name"].asString();
    pub.kind = kindOf(t["kind"]);
    pub.source = sourceOf(t["source"]);
    pub.muted = t["muted"].asBool(false);
    pub.subscriptionAllowed = t["subscriptionAllowed"].asBool(true);
    if (t["subscribed"].asBool(false)) pub.track = Track{pub.sid, pub.kind, pub.source, pub.muted};
    p.publications.push_back(std::move(pub));
  }
}

LocalParticipant localFromValue(const Value& v) {
  LocalParticipant p;
  fillParticipant(p, v);
  return p;
}

}  // namespace

std::vector<TrackPublication> Participant::audioPublications() const {
  std::vector<TrackPublication> out;
  for (const auto& p : publications) {
    if (p.kind == TrackKind::Audio) out.push_back(p);
  }
  return out;
}

std::vector<TrackPublication> Participant::videoPublications() const {
  std::vector<TrackPublication> out;
  for (const auto& p : publications) {
    if (p.kind == TrackKind::Video) out.push_back(p);
  }
  return out;
}

const TrackPublication* Participant::publicationOf(TrackSource source) const {
  for (const auto& p : publications) {
    if (p.source == source) return &p;
  }
  return nullptr;
}

bool LocalParticipant::isMicrophoneEnabled() const {
  const TrackPublication* p = publicationOf(TrackSource::Microphone);
  return p && !p->muted;
}

bool LocalParticipant::isCameraEnabled() const {
  const TrackPublication* p = publicationOf(TrackSource::Camera);
  return p && !p->muted;
}

RemoteParticipant remoteFromValue(const Value& v) {
  RemoteParticipant p;
  fillParticipant(p, v);
  return p;
}

RoomSnapshot snapshotFromValue(const Value& v) {
  RoomSnapshot s;
  s.sid = v["sid"].asString();
  s.name = v["name"].asString();
  s.metadata = v["metadata"].asString();
  s.isRecording = v["isRecording"].asBool(false);
  s.state = stateOf(v["connectionState"]);
  s.localParticipant = localFromValue(v["localParticipant"]);
  for (const Value& r : v["remoteParticipants"].asList())
    s.remoteParticipants.push_back(remoteFromValue(r));
  return s;
}

struct Room::State : std::enable_shared_from_this<Room::State> {
  RoomOptions options;
  std::string id;
  std::shared_ptr<const RoomSnapshot> snapshot = std::make_shared<RoomSnapshot>();
  std::shared_ptr<detail::ListenerList<int>> changes =
      std::make_shared<detail::ListenerList<int>>();
  std::shared_ptr<detail::ListenerList<RoomEvent>> events =
      std::make_shared<detail::ListenerList<RoomEvent>>();
  std::shared_ptr<detail::ListenerList<TrackStats>> stats =
      std::make_shared<detail::ListenerList<TrackStats>>();
  guint notifySource = 0;
  Subscription routed;

  ~State() {
    if (notifySource) g_source_remove(notifySource);
  }

  RoomSnapshot& edit() {
    // Snapshots handed out stay as they were: the change goes into a copy.
    auto copy = std::make_shared<RoomSnapshot>(*snapshot);
    RoomSnapshot& out = *copy;
    snapshot = std::move(copy);
    return out;
  }

  void changed() {
    if (notifySource) return;
    auto* weak = new std::weak_ptr<State>(weak_from_this());
    notifySource = g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer data) -> gboolean {
          if (auto self = static_cast<std::weak_ptr<State>*>(data)->lock()) {
            self->notifySource = 0;
            self->changes->notify(std::make_shared<const int>(0));
          }
          return G_SOURCE_REMOVE;
        },
        weak, +[](gpointer data) { delete static_cast<std::weak_ptr<State>*>(data); });
  }

  void upsert(const Value& participant) {
    RoomSnapshot& s = edit();
    RemoteParticipant p = remoteFromValue(participant);
    auto it = std::find_if(s.remoteParticipants.begin(), s.remoteParticipants.end(),
                           [&](const RemoteParticipant& r) { return r.sid == p.sid; });
    if (it == s.remoteParticipants.end()) {
      s.remoteParticipants.push_back(std::move(p));
    } else {
      *it = std::move(p);
    }
  }

  void apply(const Value& e) {
    const std::string& name = e["event"].asString();
    if (name == "trackStats") {
      TrackStats t{e["trackSid"].asString(), kindOf(e["kind"]), e["bitrate"].asDouble(0),
                   e["stats"]};
      stats->notify(std::make_shared<const TrackStats>(std::move(t)));
      return;
    }
    if (name == "connectionStateChanged") {
      edit().state = stateOf(e["state"]);
    } else if (name == "participantDisconnected") {
      RoomSnapshot& s = edit();
      const std::string sid = e["participant"]["sid"].asString();
      std::erase_if(s.remoteParticipants, [&](const RemoteParticipant& r) { return r.sid == sid; });
    } else if (name == "activeSpeakersChanged") {
      for (const Value& p : e["participants"].asList()) upsert(p);
    } else if (name == "disconnected") {
      RoomSnapshot& s = edit();
      s.state = ConnectionState::Disconnected;
      s.remoteParticipants.clear();
      s.localParticipant.publications.clear();
    } else if (name == "roomMetadataChanged") {
      edit().metadata = e["metadata"].asString();
    } else if (name == "recordingStatusChanged") {
      edit().isRecording = e["isRecording"].asBool(false);
    }
    // A leaving participant stays gone: its last state is not upserted back.
    if (e.has("participant") && name != "participantDisconnected") upsert(e["participant"]);
    if (e.has("localParticipant")) edit().localParticipant = localFromValue(e["localParticipant"]);
    if (name != "dataReceived" && name != "reconnectAttempt") changed();
    events->notify(std::make_shared<const RoomEvent>(RoomEvent{name, e}));
  }
};

namespace {

// The plugin's events, for the room they name. Never destroyed, so a room held by another
// static can still forget its id at exit.
EventRouter& router() {
  static EventRouter* router = new EventRouter(kLiveKitChannel, kOnEvent, [](const Value& e) {
    return std::vector<std::string>{e["roomId"].asString()};
  });
  return *router;
}

int nextRoomNumber = 1;

Task<Value> call(std::string method, ValueMap args) {
  return invokePlatform(kLiveKitChannel, std::move(method), Value(std::move(args)));
}

}  // namespace

Room::Room(RoomOptions options) : state_(std::make_shared<State>()) {
  state_->options = std::move(options);
  state_->id = "app-room-" + std::to_string(nextRoomNumber++);
  std::weak_ptr<State> weak = state_;
  state_->routed = router().listen(state_->id, [weak](const Value& e) {
    if (auto s = weak.lock()) s->apply(e);
  });
}

Room::~Room() {
  state_->routed.reset();
  // The plugin frees the room on its own time; nothing waits for it.
  if (platformMessenger()) call("dispose", {{"roomId", state_->id}}).detach();
}

const std::string& Room::id() const { return state_->id; }
const RoomSnapshot& Room::snapshot() const { return *state_->snapshot; }

const RemoteParticipant* Room::remoteParticipant(const std::string& identity) const {
  for (const auto& r : state_->snapshot->remoteParticipants) {
    if (r.identity == identity) return &r;
  }
  return nullptr;
}

Task<void> Room::connect(std::string url, std::string token, ConnectOptions options) {
  const RoomOptions& o = state_->options;
  ValueMap camera{{"width", o.camera.width},           {"height", o.camera.height},
                  {"frameRate", o.camera.frameRate},   {"maxBitrate", o.camera.maxBitrate},
                  {"facingMode", o.camera.facingMode}, {"deviceId", o.camera.deviceId}};
  ValueMap args{{"roomId", state_->id},
                {"url", std::move(url)},
                {"token", std::move(token)},
                {"options", ValueMap{{"autoSubscribe", options.autoSubscribe},
                                     {"adaptiveStream", o.adaptiveStream},
                                     {"dynacast", o.dynacast},
                                     {"audioTrackName", o.audioTrackName},
                                     {"rtcConfiguration", options.rtcConfiguration}}},
                {"fastConnect", ValueMap{{"microphone", options.microphone},
                                         {"camera", options.camera},
                                         {"microphoneDeviceId", options.microphoneDeviceId},
                                         {"cameraOptions", camera}}}};
  std::weak_ptr<State> weak = state_;
  Value snapshot = co_await call("connect", std::move(args));
  if (auto s = weak.lock()) {
    s->snapshot = std::make_shared<RoomSnapshot>(snapshotFromValue(snapshot));
    s->changed();
  }
}

// The arguments are made before each co_await: g++ 12 rejects a braced list inside one.
Task<void> Room::disconnect() {
  ValueMap args{{"roomId", state_->id}};
  co_await call("disconnect", std::move(args));
}

Task<bool> Room::setMicrophoneEnabled(bool enabled) {
  ValueMap args{{"roomId", state_->id}, {"enabled", enabled}};
  Value r = co_await call("setMicrophoneEnabled", std::move(args));
  co_return r.asBool(false);
}

Task<bool> Room::setCameraEnabled(bool enabled) {
  const CameraCaptureOptions& c = state_->options.camera;
  ValueMap args{{"roomId", state_->id},       {"enabled", enabled},
                {"width", c.width},           {"height", c.height},
                {"frameRate", c.frameRate},   {"maxBitrate", c.maxBitrate},
                {"facingMode", c.facingMode}, {"deviceId", c.deviceId}};
  Value r = co_await call("setCameraEnabled", std::move(args));
  co_return r.asBool(false);
}

Task<void> Room::publishData(engine::Bytes payload, bool reliable, std::string topic) {
  ValueMap args{{"roomId", state_->id},
                {"data", std::move(payload)},
                {"reliable", reliable},
                {"topic", std::move(topic)}};
  co_await call("publishData", std::move(args));
}

Task<void> Room::setSubscribed(std::string trackSid, bool subscribed) {
  ValueMap args{
      {"roomId", state_->id}, {"trackSid", std::move(trackSid)}, {"subscribed", subscribed}};
  co_await call("setSubscribed", std::move(args));
}

Subscription Room::onChange(std::function<void()> listener) {
  return state_->changes->add([fn = std::move(listener)](const int&) { fn(); });
}

Subscription Room::onEvent(std::function<void(const RoomEvent&)> listener) {
  return state_->events->add(std::move(listener));
}

Subscription Room::onTrackStats(std::function<void(const TrackStats&)> listener) {
  return state_->stats->add(std::move(listener));
}

void Room::applyEvent(const Value& event) { state_->apply(event); }

}  // namespace core::livekit
