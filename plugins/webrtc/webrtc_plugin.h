// The WebRTC media engine on channel "webrtc": W3C peer connections on GStreamer's
// webrtcbin, camera and microphone tracks, data channels, statistics and video renderers
// whose frames go into engine::TextureRegistry. Arguments are maps; ids are texts.
//
//   "configure"            {mediaCaptureSource?, audioOutput?, iceLocalAddresses?}
//                          "test" captures from the test sources; audioOutput "none" drops
//                          remote sound; iceLocalAddresses limits ICE gathering to them
//   "createPeerConnection" {configuration, constraints} -> {peerConnectionId}
//                          configuration: iceServers [{urls|url, username, credential}],
//                          iceTransportPolicy, bundlePolicy; other keys are ignored
//   "createOffer" / "createAnswer" {peerConnectionId, constraints} -> {sdp, type}
//   "setLocalDescription" / "setRemoteDescription" {peerConnectionId, description}
//   "getLocalDescription" / "getRemoteDescription" {peerConnectionId} -> {sdp, type} | null
//   "addCandidate"         {peerConnectionId, candidate {candidate, sdpMid, sdpMLineIndex}}
//   "restartIce"           {peerConnectionId}: answers "not_supported" (webrtcbin 1.22)
//   "getStats"             {peerConnectionId} -> [report {id, type, timestamp, ...}]
//   "close"                {peerConnectionId}
//   "getUserMedia"         {constraints {audio, video}} -> {streamId, tracks [track]}
//                          track: {id, kind, label, enabled}
//   "mediaStreamTrackSetEnabled" {trackId, enabled}; "trackStop" {trackId};
//   "mediaStreamTrackSwitchCamera" {trackId} -> bool: the camera moved to the next device
//                          (the test source: the other facing); "streamDispose" {streamId}
//   "getDesktopSources"    {types ["screen" | "window"]} -> [source]
//   "updateDesktopSources" {types}: differences come as events (plugins/rtc/desktop_sources.h)
//   "getDisplayMedia"      {constraints {video {deviceId {exact: source id}, ...}}} -> stream;
//                          a portal source answers once the portal's dialog is done
//   "addTrack"             {peerConnectionId, trackId, streamIds, codec?} -> sender
//                          sender: {senderId, trackId, kind, codec, streamIds}; codec
//                          "VP8" (default) or "H264" for video, Opus for audio
//   "replaceTrack"         {peerConnectionId, senderId, trackId | null}
//   "getSenders"           {peerConnectionId} -> [sender]
//   "createDataChannel"    {peerConnectionId, label, options} -> channel
//                          channel: {dataChannelId, label, id, ordered, readyState}
//   "dataChannelSend"      {dataChannelId, type "text" | "binary", data}
//   "dataChannelGetBufferedAmount" {dataChannelId} -> int
//   "dataChannelSetBufferedAmountLowThreshold" {dataChannelId, threshold}
//   "dataChannelSetReceiveWindow" {dataChannelId, bytes}: from then on each received
//                          message holds its size ("credit" in its event) until released;
//                          while the channel holds `bytes` or more, the connection stops
//                          reading SCTP, so the peer's sending slows (0: no window)
//   "dataChannelRelease"   {dataChannelId, bytes}: the application is done with that much
//   "dataChannelClose"     {dataChannelId}: also frees what the channel held
//   "createVideoRenderer"  -> {textureId}
//   "videoRendererSetSource" {textureId, trackId | null}
//   "videoRendererSetSize" {textureId, width, height, fit "contain" | "cover"}
//   "videoRendererDispose" {textureId}
//   "enumerateDevices"     -> [{deviceId, label, kind "audioinput" | "videoinput" |
//                          "audiooutput"}]; with mediaCaptureSource "test", the test devices
//   "addTestDevice" {kind, deviceId, label} / "removeTestDevice" {deviceId} -> bool: test hooks
// Events (platform -> app) are "onEvent" {event, peerConnectionId, ...}: "iceCandidate"
// {candidate}, "signalingState" / "iceGatheringState" / "iceConnectionState" /
// "connectionState" {state}, "renegotiationNeeded", "track" {track, streams [{streamId}],
// mid}, "dataChannel" {channel fields}, and for a channel {dataChannelId}:
// "dataChannelState" {state}, "dataChannelMessage" {binary, data, credit?}, "bufferedAmountLow"
// {bufferedAmount}, "dataChannelError" {message}; and "deviceChange" {devices} (no
// connection) when a device comes or goes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace plugins {

inline constexpr const char* kWebRtcChannel = "webrtc";

namespace rtc {
class DesktopSources;
class MediaCapture;
class MediaTrack;
class VideoRenderer;
}  // namespace rtc
namespace webrtc {
class PeerConnection;
class DataChannel;
class DeviceList;
struct EngineSettings;
}  // namespace webrtc

class WebRtcPlugin {
 public:
  explicit WebRtcPlugin(std::shared_ptr<engine::Messenger> messenger);
  ~WebRtcPlugin();
  WebRtcPlugin(const WebRtcPlugin&) = delete;
  WebRtcPlugin& operator=(const WebRtcPlugin&) = delete;

 private:
  using Responder = std::shared_ptr<engine::Responder>;
  void handle(const engine::MethodCall& call, Responder responder);
  bool handleDevices(const std::string& method, const engine::Value& args, Responder& responder);
  bool handlePeer(const std::string& method, const engine::Value& args, Responder& responder);
  bool handleMedia(const std::string& method, const engine::Value& args, Responder& responder);
  bool handleChannel(const std::string& method, const engine::Value& args, Responder& responder);
  bool handleRenderer(const std::string& method, const engine::Value& args, Responder& responder);
  bool handleDesktop(const std::string& method, const engine::Value& args, Responder& responder);
  void getUserMedia(const engine::Value& constraints, Responder& responder);
  void answerStream(const std::vector<std::shared_ptr<rtc::MediaTrack>>& opened,
                    Responder& responder);
  void createPeer(const engine::Value& args, Responder& responder);
  void closePeer(const std::string& id);
  void sendEvent(engine::ValueMap event);

  engine::MethodChannel channel_;
  std::unique_ptr<webrtc::EngineSettings> settings_;
  std::unique_ptr<rtc::MediaCapture> capture_;
  std::unique_ptr<webrtc::DeviceList> devices_;
  std::unique_ptr<rtc::DesktopSources> desktop_;
  std::map<std::string, std::shared_ptr<webrtc::PeerConnection>> peers_;
  std::map<std::string, std::shared_ptr<rtc::MediaTrack>> tracks_;
  std::map<std::string, std::vector<std::string>> streams_;
  std::map<std::string, std::shared_ptr<webrtc::DataChannel>> channels_;
  std::map<std::string, std::string> channelPeers_;  // data channel id -> connection id
  std::map<std::int64_t, std::unique_ptr<rtc::VideoRenderer>> renderers_;
  int nextPeer_ = 1;
};

void webrtcPluginRegister(engine::Registrar& registrar);

}  // namespace plugins
