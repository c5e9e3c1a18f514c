// The process's one WebRTC session manager: every peer connection of one-to-one calls
// ("audio", "video") and of direct file transfers ("data"). It builds offers and answers
// and hands them back to its clients, which carry them over their own channels; incoming
// signals reach it through onSignalMessage (peer_signal.cc). It reports through settable
// callbacks: the client that wrote one last receives it. Main loop only.
//
//   auto& peers = calls::PeerSessionManager::instance();   // throws before it is made
//   nlohmann::ordered_json offer = co_await peers.invitePeer(friendId, "data", deviceId, id);
//   send(offer["description"].dump());
//   peers.onDataChannel = [](auto session, auto channel) { ... };
//
// Calls and transfers share the manager without disturbing each other: closing a data
// session leaves the call's camera, microphone, senders and video source alone, and
// closeAllSessions ends the media sessions only.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/async/task_scope.h"
#include "core/rtc/rtc.h"
#include "engine/value.h"

namespace proto {
class CommonMessage;
}

namespace Gtk {
class Widget;
}

namespace core {
class Container;
}

namespace calls {

enum class CallState {
  CallStateNew,
  CallStateRinging,
  CallStateInvite,
  CallStateConnecting,
  CallStateConnected,
  CallStateBye,
  CallStateFailed,
  CallStateCompleted,
};
// "CallState.CallStateConnected"
std::string callStateText(CallState state);

enum class VideoSource { Camera, Screen };
// "VideoSource.Camera"
std::string videoSourceText(VideoSource source);

inline constexpr char kMediaAudio[] = "audio";
inline constexpr char kMediaVideo[] = "video";
inline constexpr char kMediaData[] = "data";
inline constexpr char kTransferChannelLabel[] = "fileTransfer";

// A restart that brings no checking or connected state in this time counts as a failure:
// the engine renegotiates nothing after restartIce.
inline constexpr std::chrono::seconds kIceRestartGrace{5};
inline constexpr int kIceRetries = 3;

// The manager's bookkeeping of one connection: its event subscriptions, ICE retries and
// the restart grace timer. Opaque to clients.
struct ConnectionHooks;

struct PeerSession {
  std::string peerId;
  std::string sessionId;
  std::optional<std::string> deviceId;  // the other device, for sessions to a device
  std::shared_ptr<core::rtc::PeerConnection> peerConnection;  // null while pending
  std::shared_ptr<core::rtc::DataChannel> dataChannel;
  // Remote candidates that came while the connection was missing or had no remote
  // description; the manager adds them as soon as it has one, and so may the client that
  // set the description: whoever takes them empties the list.
  std::vector<core::rtc::IceCandidate> remoteCandidates;

  // Set by createSession.
  std::string media;
  int iceRetriesLeft = 0;
  // The connection's last ICE connection state ("" before the first report).
  std::string iceConnectionState;
  std::shared_ptr<ConnectionHooks> hooks;
};

// Whether the session's connection has its remote description; remote candidates wait
// for it.
bool hasRemoteDescription(const PeerSession& session);
using SessionPtr = std::shared_ptr<PeerSession>;
using StreamPtr = std::shared_ptr<core::rtc::MediaStream>;
using ChannelPtr = std::shared_ptr<core::rtc::DataChannel>;

class PeerSessionManager {
 public:
  // The process's manager; throws std::logic_error with core::kPeerManagerMissing before
  // ensurePeerSessionManager made it.
  static PeerSessionManager& instance();
  static bool exists();

  // A manager of its own (tests); the process's one is made by ensurePeerSessionManager.
  explicit PeerSessionManager(std::string selfId);
  ~PeerSessionManager();
  PeerSessionManager(const PeerSessionManager&) = delete;
  PeerSessionManager& operator=(const PeerSessionManager&) = delete;

  std::string selfId;
  std::map<std::string, SessionPtr> sessions;
  StreamPtr localStream;
  std::vector<std::shared_ptr<core::rtc::RtpSender>> senders;
  VideoSource videoSource = VideoSource::Camera;
  Gtk::Widget* floatingWindowEntry = nullptr;  // written by the in-call page
  engine::Value mediaIceConfig;
  engine::Value dataIceConfig;
  engine::Value peerConnectionConstraints;
  engine::Value dataOfferConstraints;

  std::function<void(SessionPtr, CallState)> onCallStateChange;
  std::function<void(SessionPtr, CallState)> onDataCallStateChange;
  std::function<void(StreamPtr)> onLocalStream;
  std::function<void(SessionPtr, StreamPtr)> onAddRemoteStream;
  std::function<void(SessionPtr, StreamPtr)> onRemoveRemoteStream;
  std::function<void(SessionPtr, ChannelPtr, const core::rtc::DataChannelMessage&)>
      onDataChannelMessage;
  std::function<void(SessionPtr, ChannelPtr)> onDataChannel;

  // Offer map {to, from, description {sdp, type}, session_id, media}; an empty object when
  // the offer failed. A failure to open media or create the connection is raised, and
  // nothing is stored then.
  core::Task<nlohmann::ordered_json> invitePeer(std::string peerId, std::string media,
                                                std::string deviceId = "",
                                                std::string sessionId = "");
  // Builds the session's connection; does not store the session. A pending session made
  // for another peer loses its queued candidates and takes `peerId`.
  core::Task<SessionPtr> createSession(SessionPtr existing, std::string media, std::string peerId,
                                       std::string sessionId);
  core::Task<StreamPtr> openUserMedia(std::string media);
  core::Task<nlohmann::ordered_json> createOffer(SessionPtr session, std::string media);
  // Answer map {to, from, description, session_id}; empty when no session has that id or
  // the answer failed.
  core::Task<nlohmann::ordered_json> createAnswer(std::string sessionId, std::string media);
  core::Task<void> createTransferChannel(SessionPtr session);
  void attachDataChannel(SessionPtr session, ChannelPtr channel);
  core::Task<void> closeSession(SessionPtr session);
  void closeSessionById(const std::string& sessionId);
  core::Task<void> closeAllSessions();
  void switchToScreenShare(StreamPtr screenStream);
  void switchToCamera();
  void toggleLocalVideo();
  void toggleLocalAudio();
  static core::rtc::SessionDescription rewriteH264Profile(core::rtc::SessionDescription description);

  // Signalling (peer_signal.cc). A malformed `info` raises and ends that one signal.
  core::Task<void> onSignalMessage(proto::CommonMessage message);
  // Starts onSignalMessage without waiting; its failure is logged (the dispatcher's slot).
  void receiveSignal(const proto::CommonMessage& message);
  void onPeerLeave(const std::string& userId);
  void relayIceCandidate(const nlohmann::ordered_json& frame, const std::string& deviceId,
                         const std::string& peerId);

  // Adds the session's queued candidates once its connection has a remote description.
  void flushRemoteCandidates(const SessionPtr& session);

  // True while an audio or video session's ICE is connected or completed; file-transfer
  // sessions are not calls.
  bool hasConnectedCall() const;

 private:
  // Takes the matching sessions out of `sessions`.
  std::vector<SessionPtr> removeSessions(
      const std::function<bool(const std::string& key, const SessionPtr&)>& match);
  void installHooks(const SessionPtr& session, core::rtc::PeerConnection& connection);
  void report(const SessionPtr& session, CallState state);
  void iceFailed(const SessionPtr& session);
  core::Task<void> stopLocalStream();
  // Ends the shared screen's capture, if any.
  core::Task<void> stopScreenStream();
  core::Task<void> closeConnection(SessionPtr session, bool withChannel);
  core::Task<void> addCandidates(SessionPtr session, std::vector<core::rtc::IceCandidate> list);
  core::Task<nlohmann::ordered_json> describe(SessionPtr session, std::string media, bool offer);

  // The capture the video senders carry while sharing; ended when the camera comes back
  // or the call closes, as nothing else holds it.
  StreamPtr screenStream_;
  core::TaskScope tasks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Makes the process's manager when there is none yet (its selfId from core::currentUser
// either way) and fills the dispatcher's signal slot.
PeerSessionManager& ensurePeerSessionManager();
// The home shell's step after the realtime link starts: keeps the container for later
// use and ensures the manager.
void initPeerSessionManager(core::Container& container);
// The container initPeerSessionManager kept; null before.
core::Container* peerSessionContainer();

}  // namespace calls
