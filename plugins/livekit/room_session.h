// One LiveKit room on the WebRTC engine: the signalling link, a publisher transport (we
// offer) and a subscriber transport (the server offers), local microphone and camera
// publications, remote participants with their publications and tracks, data packets,
// resume and full rejoin. Everything it learns goes out as events {event, roomId, ...};
// the app keeps its own snapshots of them (lib/core/livekit). Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/value.h"
#include "plugins/livekit/signal_client.h"
#include "plugins/rtc/media.h"

namespace livekit {
class JoinResponse;
class ParticipantInfo;
class TrackInfo;
class DataPacket;
}  // namespace livekit

namespace plugins::webrtc {
class PeerConnection;
class DataChannel;
struct EngineSettings;
}  // namespace plugins::webrtc

namespace plugins::livekit {

inline constexpr const char* kAudioTrackName = "custom_audio_track_name";

struct CameraOptions {
  rtc::VideoConstraints capture{1280, 720, 30, "user", ""};
  int maxBitrate = 1'700'000;
};

struct ConnectOptions {
  std::string url;
  std::string token;
  SignalOptions signal;
  bool dynacast = true;
  engine::Value rtcConfiguration;  // {iceServers: [...]}; the join answer's servers follow
  std::string audioTrackName = kAudioTrackName;
  // The microphone's processing; the client's defaults. There is no typing-noise detection.
  rtc::AudioProcessing audio{true, true, true};
  // Fast-connect tracks, published as soon as the room is joined.
  bool microphone = false;
  bool camera = false;
  std::string microphoneDevice;
  CameraOptions cameraOptions;
};

class RoomSession : public std::enable_shared_from_this<RoomSession> {
 public:
  using EventSink = std::function<void(engine::ValueMap)>;
  using Reply = std::function<void(bool ok, engine::Value value, std::string error)>;

  static std::shared_ptr<RoomSession> create(std::string id, rtc::MediaCapture& capture,
                                             const webrtc::EngineSettings& settings,
                                             EventSink events);
  ~RoomSession();

  const std::string& id() const { return id_; }
  // Joins; answers the room's snapshot once the subscriber transport is connected.
  void connect(ConnectOptions options, Reply reply);
  // Leaves (the server is told) and frees every transport and local track.
  void disconnect();
  // "microphone" or "camera": a publication made when none is, else muted or unmuted.
  void setSourceEnabled(const std::string& source, bool enabled, const std::string& deviceId,
                        const std::optional<CameraOptions>& camera, Reply reply);
  void publishData(const engine::Bytes& payload, bool reliable, const std::string& topic,
                   const std::vector<std::string>& destinations, Reply reply);
  void setSubscribed(const std::string& trackSid, bool subscribed, Reply reply);
  // Adaptive stream: a view of a remote video reports its drawn size and visibility.
  void setTrackView(const std::string& trackSid, int width, int height, bool visible);
  std::shared_ptr<rtc::MediaTrack> remoteTrack(const std::string& trackSid) const;
  engine::ValueMap snapshot() const;
  // Test hook: the transports fail as if ICE had broken.
  void failTransportForTest();

 private:
  struct Local;
  struct Remote;
  RoomSession(std::string id, rtc::MediaCapture& capture, const webrtc::EngineSettings& settings,
              EventSink events);

  void emit(std::string name, engine::ValueMap fields = {});
  void openSignal(bool resume);
  void onSignal(const ::livekit::SignalResponse& response);
  void onSignalClosed(const std::string& error);
  void onJoin(const ::livekit::JoinResponse& join);
  void onParticipants(const ::livekit::SignalResponse& response);
  void updateRemote(const ::livekit::ParticipantInfo& info);
  void onOffer(const std::string& sdp, std::uint32_t id);
  void onAnswer(const std::string& sdp);
  void onTrickle(const std::string& candidateInit, bool publisher);
  void onTransportEvent(bool publisher, const engine::ValueMap& event);
  void onData(const engine::Value& data);
  void onRemoteTrack(const engine::ValueMap& event);
  void onQualityUpdate(const std::string& trackSid, bool anyEnabled);

  bool makeTransports(std::string& why);
  void closeTransports();
  void negotiateSoon();
  void negotiate();
  void publish(Local& local);
  void startPing(int intervalSeconds, int timeoutSeconds);
  void stopTimers();
  void lostSignal(const std::string& why);
  void scheduleAttempt();
  void fullRejoin(const std::string& why);
  void forgetRemotes();
  void finish(int reason, const std::string& why);
  void failConnect(const std::string& why);
  void connectedNow();
  void maybeConnected();
  void statsTick();

  engine::ValueMap participantValue(const Remote& remote) const;
  engine::ValueMap localValue() const;
  engine::ValueList remoteValues() const;
  Remote* remoteBySid(const std::string& sid);

  std::string id_;
  rtc::MediaCapture& capture_;
  const webrtc::EngineSettings& settings_;
  EventSink events_;
  ConnectOptions options_;
  Reply connecting_;
  std::shared_ptr<SignalClient> signal_;
  std::shared_ptr<webrtc::PeerConnection> publisher_;
  std::shared_ptr<webrtc::PeerConnection> subscriber_;
  std::map<std::string, std::shared_ptr<webrtc::DataChannel>> channels_;  // id -> channel
  std::shared_ptr<webrtc::DataChannel> reliable_;
  std::shared_ptr<webrtc::DataChannel> lossy_;
  std::vector<engine::Value> pendingPublisherCandidates_;
  std::vector<engine::Value> pendingSubscriberCandidates_;
  bool publisherHasRemote_ = false;
  bool subscriberHasRemote_ = false;
  bool subscriberConnected_ = false;
  bool subscriberWantsData_ = false;
  bool subscriberDataOpen_ = false;
  std::string subscriberUfrag_;

  std::string state_ = "disconnected";  // connecting, connected, reconnecting, disconnected
  std::string roomSid_, roomName_, roomMetadata_;
  bool recording_ = false;
  std::string localSid_, localIdentity_, localName_, localMetadata_;
  std::map<std::string, std::string> localAttributes_;
  std::string localQuality_ = "unknown";
  std::vector<std::unique_ptr<Local>> locals_;
  std::vector<std::unique_ptr<Remote>> remotes_;  // in the order they joined
  std::map<std::string, std::shared_ptr<rtc::MediaTrack>> orphanTracks_;  // track sid -> track
  std::vector<std::shared_ptr<rtc::MediaTrack>> received_;  // by the subscriber, in order
  std::map<std::string, std::string> mids_;                 // received track id -> mid
  std::uint32_t offerId_ = 0;
  bool offering_ = false;
  bool renegotiate_ = false;
  bool resuming_ = false;
  int attempt_ = 0;
  guint negotiateTimer_ = 0;
  guint pingTimer_ = 0;
  guint pongTimer_ = 0;
  guint joinTimer_ = 0;
  guint attemptTimer_ = 0;
  guint statsTimer_ = 0;
  int pingTimeout_ = 0;
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> lastBytes_;  // sid -> (bytes, µs)
};

}  // namespace plugins::livekit
