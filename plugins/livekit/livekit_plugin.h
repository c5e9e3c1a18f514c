// The LiveKit client on channel "livekit": rooms on the WebRTC engine's transports
// (plugins/livekit/room_session.h) and video renderers of their remote tracks, whose frames
// go into engine::TextureRegistry. Arguments are maps; ids are texts.
//
//   "configure"        {mediaCaptureSource?, audioOutput?, iceLocalAddresses?}
//   "connect"          {url, token, roomId?, options?, fastConnect?} -> room snapshot (with
//                      roomId: the one given, else one of the plugin's)
//                      options: {autoSubscribe, adaptiveStream, dynacast, audioTrackName,
//                      rtcConfiguration {iceServers [{urls, username, credential}]},
//                      noiseSuppression, autoGainControl, echoCancellation (the
//                      microphone's; all on)}
//                      fastConnect: {microphone, camera, microphoneDeviceId, camera {...}}
//   "disconnect"       {roomId}: leaves; the room can connect again
//   "dispose"          {roomId}
//   "getSnapshot"      {roomId} -> room snapshot
//   "setMicrophoneEnabled" {roomId, enabled, deviceId?} -> enabled
//   "setCameraEnabled" {roomId, enabled, deviceId?, width?, height?, frameRate?, maxBitrate?,
//                      facingMode?} -> enabled
//   "publishData"      {roomId, data (bytes), reliable, topic?, destinationIdentities?}
//   "setSubscribed"    {roomId, trackSid, subscribed}
//   "createVideoRenderer" -> {textureId}
//   "videoRendererSetTrack" {textureId, roomId, trackSid | null}
//   "videoRendererSetView"  {textureId, width, height, visible, fit?}: the drawn size, which
//                      adaptive stream reports to the server for the track shown
//   "videoRendererDispose"  {textureId}
//   "failTransportForTest" {roomId}
// Room snapshot: {roomId, sid, name, metadata, isRecording, connectionState,
// localParticipant, remoteParticipants [participant]}; participant: {sid, identity, name,
// metadata, attributes, joinedAt (ms), isSpeaking, audioLevel, lastSpokeAt (ms, 0 never),
// connectionQuality, publications [{sid, name, kind, source, muted, subscriptionAllowed,
// subscribed, trackSid}]}.
// Events "onEvent" {event, roomId, ...}: connectionStateChanged {state}, participantConnected,
// participantUpdated, participantDisconnected {participant}, trackPublished, trackUnpublished,
// trackMuted, trackUnmuted, trackSubscribed, trackUnsubscribed {trackSid, participant},
// localTrackPublished, localTrackMuted {source, localParticipant}, localTrackPaused
// {trackSid, paused}, localParticipantUpdated {localParticipant}, activeSpeakersChanged
// {participants}, connectionQualityChanged {participant | localParticipant}, dataReceived
// {identity, data, kind "reliable" | "lossy", topic}, roomMetadataChanged {metadata},
// recordingStatusChanged {isRecording}, reconnecting {reason}, reconnectAttempt {attempt,
// maximum, delay (ms)}, reconnected {fullRejoin}, disconnected {reason}, trackStats
// {trackSid, kind, bitrate (kbit/s), stats {inbound-rtp and codec fields}} every 2 s.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/engine.h"

namespace plugins {

inline constexpr const char* kLiveKitChannel = "livekit";

namespace rtc {
class MediaCapture;
class VideoRenderer;
}  // namespace rtc
namespace webrtc {
struct EngineSettings;
}  // namespace webrtc
namespace livekit {
class RoomSession;
}  // namespace livekit

class LiveKitPlugin {
 public:
  explicit LiveKitPlugin(std::shared_ptr<engine::Messenger> messenger);
  ~LiveKitPlugin();
  LiveKitPlugin(const LiveKitPlugin&) = delete;
  LiveKitPlugin& operator=(const LiveKitPlugin&) = delete;

  // Capture pipelines alive (a muted camera holds none).
  std::size_t openCaptureDevices() const;

 private:
  using Responder = std::shared_ptr<engine::Responder>;
  struct Renderer;
  void handle(const engine::MethodCall& call, Responder responder);
  bool handleRenderer(const std::string& method, const engine::Value& args, Responder& responder);
  void connect(const engine::Value& args, Responder& responder);
  void onRoomEvent(engine::ValueMap event);
  void sendEvent(engine::ValueMap event);

  engine::MethodChannel channel_;
  std::unique_ptr<webrtc::EngineSettings> settings_;
  std::unique_ptr<rtc::MediaCapture> capture_;
  std::map<std::string, std::shared_ptr<livekit::RoomSession>> rooms_;
  std::map<std::int64_t, std::unique_ptr<Renderer>> renderers_;
  int nextRoom_ = 1;
};

void liveKitPluginRegister(engine::Registrar& registrar);

}  // namespace plugins
