// The LiveKit client seen from core code: a Room over the runner's "livekit" channel
// (plugins/livekit/livekit_plugin.h). The room, its participants, publications and tracks
// are immutable snapshots, replaced as the plugin's events arrive; listeners of the room's
// changes hear one notification per loop turn however many events came in it. Operations
// are Tasks that fail with PlatformError when the plugin refuses them. Main loop only.
//
//   core::livekit::Room room;
//   auto sub = room.onChange([&] { redraw(room.snapshot()); });
//   co_await room.connect(core::liveKitServerUrl(), token, {});
//   co_await room.localParticipant().setMicrophoneEnabled(true);   // via room
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/subscription.h"
#include "engine/value.h"

namespace core::livekit {

inline constexpr char kLiveKitChannel[] = "livekit";

enum class ConnectionState { Disconnected, Connecting, Connected, Reconnecting };
enum class ConnectionQuality { Unknown, Excellent, Good, Poor, Lost };
enum class TrackKind { Audio, Video };
enum class TrackSource { Unknown, Camera, Microphone, ScreenShare, ScreenShareAudio };

// A subscribed (remote) or published (local) track.
struct Track {
  std::string sid;
  TrackKind kind = TrackKind::Audio;
  TrackSource source = TrackSource::Unknown;
  bool muted = false;
};

struct TrackPublication {
  std::string sid;
  std::string name;
  TrackKind kind = TrackKind::Audio;
  TrackSource source = TrackSource::Unknown;
  bool muted = false;
  bool subscriptionAllowed = true;
  std::optional<Track> track;  // present while subscribed (remote) or published (local)
  bool subscribed() const { return subscriptionAllowed && track.has_value(); }
};

struct Participant {
  std::string sid;
  std::string identity;
  std::string name;
  std::string metadata;
  std::map<std::string, std::string> attributes;
  std::int64_t joinedAt = 0;  // ms
  bool isSpeaking = false;
  double audioLevel = 0;
  std::optional<std::int64_t> lastSpokeAt;  // ms
  ConnectionQuality connectionQuality = ConnectionQuality::Unknown;
  std::vector<TrackPublication> publications;

  std::vector<TrackPublication> audioPublications() const;
  std::vector<TrackPublication> videoPublications() const;
  const TrackPublication* publicationOf(TrackSource source) const;
};

struct RemoteParticipant : Participant {};

struct LocalParticipant : Participant {
  // Enabled: a publication of that source exists and is not muted.
  bool isMicrophoneEnabled() const;
  bool isCameraEnabled() const;
};

struct RoomSnapshot {
  std::string sid;
  std::string name;
  std::string metadata;
  bool isRecording = false;
  ConnectionState state = ConnectionState::Disconnected;
  LocalParticipant localParticipant;
  std::vector<RemoteParticipant> remoteParticipants;  // in the order they joined
};

struct CameraCaptureOptions {
  int width = 1280;
  int height = 720;
  int frameRate = 30;
  int maxBitrate = 1'700'000;
  std::string facingMode = "user";  // the front camera
  std::string deviceId;
};

struct RoomOptions {
  bool adaptiveStream = true;
  bool dynacast = true;
  std::string audioTrackName = "custom_audio_track_name";
  CameraCaptureOptions camera;
};

struct ConnectOptions {
  bool autoSubscribe = true;
  // {iceServers: [{urls, username, credential}]}: the credential goes to the plugin only.
  engine::Value rtcConfiguration;
  bool microphone = false;  // fast-connect tracks
  bool camera = false;
  std::string microphoneDeviceId;
};

// One event of the room as the plugin named it (participantConnected, trackSubscribed,
// dataReceived, recordingStatusChanged, reconnectAttempt, disconnected, trackStats, ...),
// with its fields; the snapshot already holds its effect when listeners hear it.
struct RoomEvent {
  std::string name;
  engine::Value fields;
};

// Receiver statistics of one subscribed track, every 2 s.
struct TrackStats {
  std::string trackSid;
  TrackKind kind = TrackKind::Audio;
  double bitrate = 0;   // kbit/s
  engine::Value stats;  // inbound-rtp and codec fields by their W3C names; null when missing
};

class Room {
 public:
  explicit Room(RoomOptions options = {});
  ~Room();
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;

  // Fails with the plugin's reason (a refused token among them).
  Task<void> connect(std::string url, std::string token, ConnectOptions options);
  Task<void> disconnect();
  Task<bool> setMicrophoneEnabled(bool enabled);
  Task<bool> setCameraEnabled(bool enabled);
  Task<void> publishData(engine::Bytes payload, bool reliable, std::string topic = "");
  Task<void> setSubscribed(std::string trackSid, bool subscribed);

  const std::string& id() const;
  const RoomSnapshot& snapshot() const;
  const RemoteParticipant* remoteParticipant(const std::string& identity) const;

  Subscription onChange(std::function<void()> listener);
  Subscription onEvent(std::function<void(const RoomEvent&)> listener);
  Subscription onTrackStats(std::function<void(const TrackStats&)> listener);

  // For tests and the plugin's events: applies one event as if it had come over the channel.
  void applyEvent(const engine::Value& event);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Parsing of the plugin's values, shared with tests.
RoomSnapshot snapshotFromValue(const engine::Value& value);
RemoteParticipant remoteFromValue(const engine::Value& value);

}  // namespace core::livekit
