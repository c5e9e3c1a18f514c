// The WebRTC engine seen from core code: W3C-shaped objects over the runner's "webrtc"
// channel (plugins/webrtc/webrtc_plugin.h). Calls are Tasks that fail with PlatformError
// when the engine refuses them; events are owned Subscriptions. Main loop only.
//
//   auto stream = co_await core::rtc::getUserMedia(constraints);
//   auto pc = co_await core::rtc::PeerConnection::create(configuration, constraints);
//   auto sub = pc->onIceCandidate([](const core::rtc::IceCandidate& c) { relay(c); });
//   for (auto& track : stream->tracks()) co_await pc->addTrack(track, stream);
//   core::rtc::SessionDescription offer = co_await pc->createOffer({});
//   co_await pc->setLocalDescription(offer);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/state/listener_list.h"
#include "core/state/subscription.h"
#include "engine/value.h"

namespace core::rtc {

inline constexpr char kWebRtcChannel[] = "webrtc";

struct SessionDescription {
  std::string sdp;
  std::string type;  // "offer", "answer", "pranswer", "rollback"
  engine::Value toValue() const;
  static SessionDescription fromValue(const engine::Value& value);
};

struct IceCandidate {
  std::string candidate;
  std::string sdpMid;
  int sdpMLineIndex = -1;
  engine::Value toValue() const;
};

// Hands the engine the settings that shape it (capture source, audio output, ICE
// addresses), from core::Settings. The LiveKit client's plugin runs an engine of its own and
// takes the same settings on its channel.
Task<void> configureEngine(std::string channel = kWebRtcChannel);

class MediaStreamTrack {
 public:
  MediaStreamTrack(std::string id, std::string kind, std::string label, bool enabled)
      : id_(std::move(id)), kind_(std::move(kind)), label_(std::move(label)), enabled_(enabled) {}
  const std::string& id() const { return id_; }
  const std::string& kind() const { return kind_; }
  const std::string& label() const { return label_; }
  bool enabled() const { return enabled_; }
  // Disabled, the track sends black frames or silence.
  Task<void> setEnabled(bool enabled);
  Task<void> stop();
  Task<bool> switchCamera();

 private:
  std::string id_, kind_, label_;
  bool enabled_;
};

class MediaStream {
 public:
  MediaStream(std::string id, std::vector<std::shared_ptr<MediaStreamTrack>> tracks)
      : id_(std::move(id)), tracks_(std::move(tracks)) {}
  const std::string& id() const { return id_; }
  const std::vector<std::shared_ptr<MediaStreamTrack>>& tracks() const { return tracks_; }
  std::vector<std::shared_ptr<MediaStreamTrack>> tracksOf(const std::string& kind) const;
  // Ends every track of a local stream.
  Task<void> dispose();

 private:
  std::string id_;
  std::vector<std::shared_ptr<MediaStreamTrack>> tracks_;
};

// `constraints`: {audio: bool | {...}, video: bool | {width, height, facingMode, ...}}.
Task<std::shared_ptr<MediaStream>> getUserMedia(engine::Value constraints);
// A screen or window: `constraints` {video: {deviceId: {exact: desktop source id},
// mandatory: {frameRate}}}.
Task<std::shared_ptr<MediaStream>> getDisplayMedia(engine::Value constraints);

// The engine's events that name no connection or channel (the desktop sources').
Subscription onEngineEvent(std::function<void(const engine::Value&)> listener);

// A media device in the W3C form.
struct MediaDeviceInfo {
  std::string deviceId;
  std::string label;
  std::string kind;  // "audioinput", "videoinput", "audiooutput"
};
Task<std::vector<MediaDeviceInfo>> enumerateDevices();
// Every new device list, when a device comes or goes.
Subscription onDeviceChange(std::function<void(const std::vector<MediaDeviceInfo>&)> listener);

class RtpSender {
 public:
  RtpSender(std::string peerConnectionId, std::string senderId,
            std::shared_ptr<MediaStreamTrack> track)
      : peerConnectionId_(std::move(peerConnectionId)),
        senderId_(std::move(senderId)),
        track_(std::move(track)) {}
  const std::string& id() const { return senderId_; }
  const std::shared_ptr<MediaStreamTrack>& track() const { return track_; }
  // Sends another track (null: nothing) on the same negotiated stream.
  Task<void> replaceTrack(std::shared_ptr<MediaStreamTrack> track);

 private:
  std::string peerConnectionId_;
  std::string senderId_;
  std::shared_ptr<MediaStreamTrack> track_;
};

// A received message's hold on its channel's receive window: the bytes go back when the
// last copy is dropped, on any thread.
class ReceiveCredit;

struct DataChannelMessage {
  bool binary = false;
  std::string text;
  engine::Bytes data;
  // On a channel with a receive window: a listener that is not done with the message when
  // it returns (a chunk handed to a writer) keeps a copy until it is.
  std::shared_ptr<ReceiveCredit> credit;
};

class DataChannel {
 public:
  DataChannel(std::string id, std::string label, int streamId, std::string state)
      : id_(std::move(id)), label_(std::move(label)), streamId_(streamId), state_(std::move(state)) {}
  ~DataChannel();
  DataChannel(const DataChannel&) = delete;
  DataChannel& operator=(const DataChannel&) = delete;
  const std::string& id() const { return id_; }
  const std::string& label() const { return label_; }
  int streamId() const { return streamId_; }
  // As the engine last reported it: "connecting", "open", "closing", "closed".
  const std::string& state() const { return state_; }

  Task<void> send(std::string text);
  Task<void> send(engine::Bytes data);
  Task<std::int64_t> bufferedAmount();
  Task<void> setBufferedAmountLowThreshold(std::int64_t threshold);
  // Back-pressure: at most `bytes` of received messages not yet done with (their credits
  // alive) before the engine stops reading the connection and the peer's sending slows.
  // 0 (also when this object goes) hands messages on as they come.
  Task<void> setReceiveWindow(std::int64_t bytes);
  Task<void> close();

  Subscription onState(std::function<void(const std::string&)> listener);
  // Every listener of one message sees the same credit.
  Subscription onMessage(std::function<void(const DataChannelMessage&)> listener);
  Subscription onBufferedAmountLow(std::function<void()> listener);

  struct Releases;

 private:
  void ensureMessageRoute();
  std::string id_, label_;
  int streamId_;
  std::string state_;
  bool windowed_ = false;
  std::shared_ptr<Releases> releases_;
  std::shared_ptr<detail::ListenerList<DataChannelMessage>> messageListeners_;
  Subscription messageRoute_;
  Subscription stateKeeper_;
  friend class PeerConnection;
};

struct TrackEvent {
  std::shared_ptr<MediaStreamTrack> track;
  std::vector<std::string> streamIds;
  std::string mid;
};

class PeerConnection {
 public:
  // `configuration`: {iceServers: [{urls | url, username, credential}], ...}; the credential
  // is handed to the engine and never logged.
  static Task<std::shared_ptr<PeerConnection>> create(engine::Value configuration,
                                                      engine::Value constraints = {});
  explicit PeerConnection(std::string id) : id_(std::move(id)) {}
  ~PeerConnection();
  const std::string& id() const { return id_; }

  Task<SessionDescription> createOffer(engine::Value constraints = {});
  Task<SessionDescription> createAnswer(engine::Value constraints = {});
  Task<void> setLocalDescription(SessionDescription description);
  Task<void> setRemoteDescription(SessionDescription description);
  Task<void> addCandidate(IceCandidate candidate);
  Task<std::shared_ptr<RtpSender>> addTrack(std::shared_ptr<MediaStreamTrack> track,
                                            std::shared_ptr<MediaStream> stream);
  Task<std::shared_ptr<DataChannel>> createDataChannel(std::string label,
                                                       engine::Value options = {});
  // Reports in W3C names: {id, type, timestamp (microseconds), ...}.
  Task<engine::ValueList> getStats();
  // Fails with PlatformError "not_supported": the engine cannot restart ICE.
  Task<void> restartIce();
  Task<void> close();

  Subscription onIceCandidate(std::function<void(const IceCandidate&)> listener);
  // kind: "signalingState", "iceGatheringState", "iceConnectionState", "connectionState".
  Subscription onState(std::string kind, std::function<void(const std::string&)> listener);
  Subscription onTrack(std::function<void(const TrackEvent&)> listener);
  Subscription onDataChannel(std::function<void(std::shared_ptr<DataChannel>)> listener);
  Subscription onRenegotiationNeeded(std::function<void()> listener);

 private:
  std::string id_;
  bool closed_ = false;
};

// Shows a track in a texture of engine::TextureRegistry (ui::VideoView draws it).
class VideoRenderer {
 public:
  VideoRenderer() = default;
  ~VideoRenderer();
  VideoRenderer(const VideoRenderer&) = delete;
  VideoRenderer& operator=(const VideoRenderer&) = delete;

  Task<void> initialize();
  std::int64_t textureId() const { return textureId_; }
  Task<void> setSource(std::shared_ptr<MediaStreamTrack> track);
  // The drawn size; frames come scaled to it (cover: they fill it, contain: they fit).
  Task<void> setSize(int width, int height, bool cover);
  Task<void> dispose();

 private:
  std::int64_t textureId_ = -1;
};

}  // namespace core::rtc
