/*
 * Turns a request to reach a peer into a WebRTC connection and later takes it down. An invitation
 * passes through createSession, which opens capture for audio and video, builds the connection and
 * attaches listeners; the session then enters the map and describe produces the offer. Answers use
 * the same describe on a session found in the map. After that the connection's own events are in
 * charge: signaling changes release queued remote candidates, ICE changes become call states or
 * restarts. Media sessions share the manager's local stream, senders and video source, so the
 * close and switch methods have to keep these in step.
 */
#include "features/calls/peer_session_manager.h"

#include <stdexcept>
#include <utility>

#include "app/crash/crash_reporter.h"
#include "core/async/clock.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/push/push_handlers.h"
#include "core/session/session.h"
#include "core/state/subscription.h"
#include "features/calls/call_stats_slot.h"
#include "features/calls/ice_config.h"

namespace calls {

using core::rtc::IceCandidate;
using core::rtc::MediaStream;
using core::rtc::MediaStreamTrack;
using core::rtc::SessionDescription;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;

// Belongs to one connection: createSession installs a new one for each connection it builds, so no
// flag, track list or signaling state carries over. Most listeners treat a missing hooks pointer
// as a sign that the session is finished.
struct ConnectionHooks {
  std::vector<core::Subscription> subscriptions;
  std::vector<core::Subscription> channelSubscriptions;
  core::TimerHandle restartGrace;
  // Starts as "stable" so that a first report of "stable" is not mistaken for the end of a
  // negotiation.
  std::string signalingState = "stable";
  // Set by the signaling listener and not cleared again for the same connection, since later
  // renegotiations start from a connection that already has a remote description.
  bool hasRemoteDescription = false;
  // Remote tracks by the stream they came with, so each report carries the stream so far.
  std::map<std::string, std::vector<std::shared_ptr<MediaStreamTrack>>> remoteTracks;
};

// Needs the stored connection as well as the flag. Listeners are attached before createSession
// stores the connection, so the flag alone would let candidates through while peerConnection is
// still null.
bool hasRemoteDescription(const PeerSession& session) {
  return session.peerConnection && session.hooks && session.hooks->hasRemoteDescription;
}

namespace {

constexpr char kH264HighProfile[] = "profile-level-id=640c1f";
constexpr char kH264BaselineProfile[] = "profile-level-id=42e032";
// The number appended is the count of retries left before the one now starting, so an unbroken run
// of failures sends 3, 2 and 1.
constexpr char kIceRetryMessage[] = "ICE Connection State 失败。重试次数: ";

// Owns the process's manager. It is filled on the first call of ensurePeerSessionManager and kept
// afterwards; gContainer beside it is only borrowed.
std::unique_ptr<PeerSessionManager> gManager;
core::Container* gContainer = nullptr;

// Separates sessions that use the shared capture and senders from data sessions. Opening, closing
// and bulk removal all decide by this test, so a new kind of media has to be added here to get the
// same treatment.
bool isMediaKind(const std::string& media) { return media == kMediaAudio || media == kMediaVideo; }

Value sizeConstraint(const char* min, const char* ideal, const char* max) {
  return ValueMap{{"min", min}, {"ideal", ideal}, {"max", max}};
}

// A video request captures the microphone too. Whatever is not "audio" falls through to the video
// form, so callers filter other kinds first, as createSession does with isMediaKind.
Value userMediaConstraints(const std::string& media) {
  if (media == kMediaAudio) return ValueMap{{"audio", true}, {"video", false}};
  return ValueMap{{"audio", true},
                  {"video", ValueMap{{"width", sizeConstraint("640", "1280", "3840")},
                                     {"height", sizeConstraint("480", "720", "2160")},
                                     {"facingMode", "user"},
                                     {"optional", ValueList{}}}}};
}

// After these states the connection has a remote description: a remote offer (or
// provisional answer) is in, or a negotiation reached stable again.
bool remoteDescriptionSet(const std::string& previous, const std::string& state) {
  // Works on the transition, not on the state alone. "have-local-offer" to "stable" means the
  // answer has arrived and gives true; "stable" to "stable" gives false; "have-remote-offer" gives
  // true whatever came before.
  if (state == "have-remote-offer" || state == "have-remote-pranswer") return true;
  return state == "stable" && previous != "stable";
}

// The ordered JSON type keeps the keys in the order they are written here. A session without a
// device sends "did" as null instead of leaving the key out.
nlohmann::ordered_json candidateFrame(const PeerSession& session, const std::string& selfId,
                                      const IceCandidate& c) {
  nlohmann::ordered_json frame;
  frame["to"] = session.peerId;
  frame["did"] = session.deviceId ? nlohmann::ordered_json(*session.deviceId) : nullptr;
  frame["from"] = selfId;
  nlohmann::ordered_json candidate;
  candidate["sdpMLineIndex"] = c.sdpMLineIndex;
  candidate["sdpMid"] = c.sdpMid;
  candidate["candidate"] = c.candidate;
  frame["candidate"] = std::move(candidate);
  frame["session_id"] = session.sessionId;
  return frame;
}

void logFailure(const std::string& what, std::exception_ptr error) {
  core::appLog(what + core::describeError(error));
}

}  // namespace

std::string callStateText(CallState state) {
  // Indexed by the enum's numeric value, so the names must stay in the order of CallState.
  // CallStateConnected is 4 and picks the fifth entry; a state added to the enum without a name
  // here would read past the array.
  static const char* const kNames[] = {
      "CallStateNew",       "CallStateRinging", "CallStateInvite", "CallStateConnecting",
      "CallStateConnected", "CallStateBye",     "CallStateFailed", "CallStateCompleted"};
  return std::string("CallState.") + kNames[static_cast<int>(state)];
}

std::string videoSourceText(VideoSource source) {
  return source == VideoSource::Camera ? "VideoSource.Camera" : "VideoSource.Screen";
}

PeerSessionManager& PeerSessionManager::instance() {
  if (!gManager) throw std::logic_error(core::kPeerManagerMissing);
  return *gManager;
}

bool PeerSessionManager::exists() { return gManager != nullptr; }

PeerSessionManager::PeerSessionManager(std::string self)
    : selfId(std::move(self)),
      mediaIceConfig(calls::mediaIceConfig(core::settings())),
      dataIceConfig(calls::dataIceConfig(core::settings())),
      peerConnectionConstraints(calls::peerConnectionConstraints()),
      dataOfferConstraints(calls::dataOfferConstraints()) {}

PeerSessionManager::~PeerSessionManager() {
  // Tasks are cancelled before the hooks go, because running ones use this manager. Clients may
  // still hold a session after the manager is gone; dropping its hooks takes its subscriptions
  // from it and makes the restart timer's check fail.
  tasks_.cancelAll();
  for (auto& [id, session] : sessions) session->hooks.reset();
}

void PeerSessionManager::report(const SessionPtr& session, CallState state) {
  // Bound by reference, so the client's current callback is used at each report. An unset callback
  // means the state is dropped, not kept for later.
  auto& callback = session->media == kMediaData ? onDataCallStateChange : onCallStateChange;
  if (callback) callback(session, state);
}

// ---------------------------------------------------------------------------------------

core::Task<nlohmann::ordered_json> PeerSessionManager::invitePeer(std::string peerId,
                                                                  std::string media,
                                                                  std::string deviceId,
                                                                  std::string sessionId) {
  // Media sessions get a key built from both users, so "a" calling "b" uses "a-b" and a second
  // call to the same peer takes over that map entry; the sessionId argument is ignored for them.
  // Data sessions use the caller's id, which lets several transfers to one peer run together.
  const std::string key = media == kMediaData ? sessionId : selfId + "-" + peerId;
  auto creating = createSession(nullptr, media, peerId, key);
  SessionPtr session = co_await std::move(creating);
  if (!deviceId.empty()) session->deviceId = deviceId;
  // Stored only once createSession has succeeded, so an exception from it leaves the map as it
  // was. A failed offer is different: describe returns an empty object and the session stays in
  // the map until it is closed.
  sessions[key] = session;
  // Requested before the offer, so the offer carries the channel.
  if (media == kMediaData) tasks_.spawn(createTransferChannel(session));
  // These two states go straight to onCallStateChange for every kind of media, while the states
  // that follow from connection events pass through report and are routed by kind.
  if (onCallStateChange) onCallStateChange(session, CallState::CallStateNew);
  if (onCallStateChange) onCallStateChange(session, CallState::CallStateInvite);
  auto offering = createOffer(session, media);
  co_return co_await std::move(offering);
}

core::Task<SessionPtr> PeerSessionManager::createSession(SessionPtr existing, std::string media,
                                                         std::string peerId,
                                                         std::string sessionId) {
  // An existing session keeps its own sessionId, and its queued candidates too if the peer
  // matches; the sessionId argument counts only when a session is made here.
  SessionPtr session = existing;
  if (!session) {
    session = std::make_shared<PeerSession>();
    session->peerId = peerId;
    session->sessionId = sessionId;
  } else if (session->peerId != peerId) {
    // Made by a candidate from someone else: what it queued is not this peer's.
    core::appLog("[peers] dropped the candidates another user queued for " + session->sessionId);
    session->remoteCandidates.clear();
    session->peerId = peerId;
  }
  session->media = media;
  const bool isMedia = isMediaKind(media);
  // Capture comes before the connection, so its tracks are at hand when the senders are set up. If
  // opening it throws, neither hooks nor a connection have been written to the session.
  if (isMedia) {
    auto opening = openUserMedia(media);
    localStream = co_await std::move(opening);
  }
  Value configuration = media == kMediaData ? dataIceConfig : mediaIceConfig;
  auto creating = core::rtc::PeerConnection::create(std::move(configuration),
                                                    peerConnectionConstraints);
  std::shared_ptr<core::rtc::PeerConnection> connection = co_await std::move(creating);

  // Must exist before the first listener is attached, as the subscriptions are stored in it.
  // Replacing it also clears the signaling state and remote tracks of an earlier connection, and
  // the retry count beside it starts again at kIceRetries.
  session->hooks = std::make_shared<ConnectionHooks>();
  session->iceRetriesLeft = kIceRetries;
  // The listeners are stored under the session itself, so a strong pointer in them could keep it
  // alive through its own hooks. The second weak pointer stands for the manager: alive_ dies with
  // it, and an expired one tells a listener not to touch `this`.
  std::weak_ptr<PeerSession> weak = session;
  std::weak_ptr<bool> alive = alive_;
  auto& subs = session->hooks->subscriptions;
  if (isMedia) {
    subs.push_back(connection->onTrack([this, weak, alive](const core::rtc::TrackEvent& e) {
      auto s = weak.lock();
      if (!s || alive.expired() || !s->hooks) return;
      if (e.track->kind() != kMediaAudio && e.track->kind() != kMediaVideo) return;
      // With an audio and then a video track in stream "s1", the callback runs twice for "s1":
      // first with one track, then with both. A track listed under two streams is reported for
      // each, and one without a stream id is not reported.
      for (const std::string& streamId : e.streamIds) {
        auto& tracks = s->hooks->remoteTracks[streamId];
        tracks.push_back(e.track);
        auto stream = std::make_shared<MediaStream>(streamId, tracks);
        if (onAddRemoteStream) onAddRemoteStream(s, stream);
      }
    }));
    if (localStream) {
      StreamPtr stream = localStream;
      for (const char* kind : {kMediaAudio, kMediaVideo}) {
        for (const auto& track : stream->tracksOf(kind)) {
          // Everything the coroutine needs is passed as a parameter, because parameters are kept
          // in the coroutine's frame. Captures would live in the lambda object, which is gone at
          // the end of this loop pass while addTrack may still be pending. Each sender joins the
          // list only when its own addTrack completes.
          auto adding = [](PeerSessionManager* self, std::shared_ptr<core::rtc::PeerConnection> pc,
                           std::shared_ptr<MediaStreamTrack> t, StreamPtr st) -> core::Task<void> {
            auto add = pc->addTrack(std::move(t), std::move(st));
            self->senders.push_back(co_await std::move(add));
          };
          tasks_.spawn(adding(this, connection, track, stream));
        }
      }
    }
  }
  installHooks(session, *connection);
  // Local candidates are relayed one by one as they are found, not collected into the offer. An
  // empty device id stands for a session that is not tied to a device.
  subs.push_back(connection->onIceCandidate([this, weak, alive](const IceCandidate& c) {
    auto s = weak.lock();
    if (!s || alive.expired()) return;
    core::appLog("WEBRTC onIceCandidate, from: " + selfId +
                 ", sdpMLineIndex: " + std::to_string(c.sdpMLineIndex) + ",  sdpMid: " + c.sdpMid +
                 ", candidate: " + c.candidate);
    relayIceCandidate(candidateFrame(*s, selfId, c), s->deviceId.value_or(""), s->peerId);
  }));
  // Channels opened by the other side end up in attachDataChannel just like those made by
  // createTransferChannel, so clients see both through the same callbacks.
  subs.push_back(connection->onDataChannel([this, weak, alive](ChannelPtr channel) {
    auto s = weak.lock();
    if (s && !alive.expired()) attachDataChannel(s, std::move(channel));
  }));
  if (isMedia) {
    if (auto& stats = statsConnectionSlot()) stats(connection);
  }
  // Stored last, when all listeners are in place. Until this line hasRemoteDescription answers
  // false, so remote candidates arriving during setup stay in the queue.
  session->peerConnection = std::move(connection);
  co_return session;
}

// The state listeners of a new connection, before it is written to the session.
void PeerSessionManager::installHooks(const SessionPtr& session,
                                      core::rtc::PeerConnection& connection) {
  std::weak_ptr<PeerSession> weak = session;
  std::weak_ptr<bool> alive = alive_;
  // Shared entry check of the state listeners: it gives null once the session, the manager or the
  // hooks are gone. The returned pointer also keeps the session alive while the listener runs,
  // even if a callback removes it from the map.
  auto lockFor = [weak, alive]() -> SessionPtr {
    auto s = weak.lock();
    return s && !alive.expired() && s->hooks ? s : nullptr;
  };
  auto& subs = session->hooks->subscriptions;
  subs.push_back(connection.onState("signalingState", [this, lockFor](const std::string& state) {
    auto s = lockFor();
    if (!s) return;
    core::appLog("WEBRTC onSignalingState: " + state);
    auto& hooks = *s->hooks;
    // The previous state has to be compared before it is overwritten, and the flag set before the
    // flush, which does nothing without it. For a caller the flag turns true when
    // "have-local-offer" becomes "stable"; for the answering side already at "have-remote-offer".
    if (remoteDescriptionSet(hooks.signalingState, state)) hooks.hasRemoteDescription = true;
    hooks.signalingState = state;
    flushRemoteCandidates(s);
  }));
  subs.push_back(connection.onState("iceGatheringState", [lockFor](const std::string& state) {
    if (lockFor()) core::appLog("WEBRTC onIceGatheringState: " + state);
  }));
  subs.push_back(connection.onState("connectionState", [this, lockFor](const std::string& state) {
    auto s = lockFor();
    if (!s) return;
    // Only "connecting" is passed on from here; connected, completed and failed come from the ICE
    // state below. Clients can therefore receive CallStateConnecting more than once for one
    // attempt.
    if (state == "connecting") report(s, CallState::CallStateConnecting);
    core::appLog("WEBRTC onConnectionState: " + state);
  }));
  subs.push_back(connection.onState("iceConnectionState", [this, lockFor](const std::string& state) {
    auto s = lockFor();
    if (!s) return;
    core::appLog("WEBRTC onIceConnectionState: " + state);
    s->iceConnectionState = state;
    // Any of these shows that a restart is making progress, so the pending grace timer must not
    // count it as another failure. Cancelling does not give back used retries.
    if (state == "checking" || state == "connected" || state == "completed") {
      s->hooks->restartGrace.cancel();
    }
    if (state == "checking") {
      report(s, CallState::CallStateConnecting);
    } else if (state == "connected") {
      report(s, CallState::CallStateConnected);
    } else if (state == "completed") {
      report(s, CallState::CallStateCompleted);
    } else if (state == "failed") {
      iceFailed(s);
    }
  }));
}

bool PeerSessionManager::hasConnectedCall() const {
  for (const auto& [key, session] : sessions) {
    // Pending sessions without a connection are skipped, as are transfers, so a running file
    // transfer does not make the user look busy in a call.
    if (!session || !session->peerConnection || session->media == kMediaData) continue;
    const std::string& ice = session->iceConnectionState;
    if (ice == "connected" || ice == "completed") return true;
  }
  return false;
}

// Three immediate restarts, then CallStateFailed. A restart that brings no checking or
// connected state within the grace time is the next failure: nothing renegotiates it.
void PeerSessionManager::iceFailed(const SessionPtr& session) {
  auto& hooks = *session->hooks;
  // A "failed" event may arrive before the grace time runs out. Cancelling here keeps that one
  // restart from being counted twice, once by the event and once by the timer.
  hooks.restartGrace.cancel();
  // With no sign of life after a first failure at 0 s, restarts follow at 0, 5 and 10 s, taking
  // the count from 3 to 0, and CallStateFailed is reported at 15 s. Only createSession refills the
  // count, so retries are spent over the whole life of a connection.
  if (session->iceRetriesLeft <= 0) {
    report(session, CallState::CallStateFailed);
    return;
  }
  tasks_.spawn(app::CrashReporter::instance().captureMessage(
      kIceRetryMessage + std::to_string(session->iceRetriesLeft)));
  --session->iceRetriesLeft;
  if (auto pc = session->peerConnection) {
    // A restart that throws is only logged. The grace timer below is set either way, so the next
    // attempt or the final failure still follows.
    auto restart = [](std::shared_ptr<core::rtc::PeerConnection> c) -> core::Task<void> {
      try {
        auto restarting = c->restartIce();
        co_await std::move(restarting);
      } catch (...) {
        logFailure("[peers] ICE restart: ", std::current_exception());
      }
    };
    tasks_.spawn(restart(pc));
  }
  std::weak_ptr<PeerSession> weak = session;
  hooks.restartGrace = core::clock().schedule(kIceRestartGrace, [this, weak] {
    auto s = weak.lock();
    if (s && s->hooks) iceFailed(s);
  });
}

void PeerSessionManager::flushRemoteCandidates(const SessionPtr& session) {
  // Passing this check also guarantees a stored connection, which addCandidates uses without
  // testing it.
  if (!hasRemoteDescription(*session)) return;
  if (session->remoteCandidates.empty()) return;
  // The list is emptied before the task starts, so another flush or a client looking at it
  // meanwhile cannot add the same candidates again. Candidates that arrive later form a new list.
  tasks_.spawn(addCandidates(session, std::exchange(session->remoteCandidates, {})));
}

core::Task<void> PeerSessionManager::addCandidates(SessionPtr session,
                                                   std::vector<IceCandidate> list) {
  auto pc = session->peerConnection;
  for (IceCandidate& c : list) {
    // Caught for each candidate separately: if the second of three is refused, the third is still
    // added.
    try {
      auto adding = pc->addCandidate(std::move(c));
      co_await std::move(adding);
    } catch (...) {
      logFailure("[peers] a remote candidate was refused: ", std::current_exception());
    }
  }
}

core::Task<StreamPtr> PeerSessionManager::openUserMedia(std::string media) {
  auto opening = core::rtc::getUserMedia(userMediaConstraints(media));
  StreamPtr stream = co_await std::move(opening);
  // The callback runs before createSession writes the stream to localStream, so a client should
  // use the stream it is handed here rather than read the member.
  if (onLocalStream) onLocalStream(stream);
  co_return stream;
}

// ---------------------------------------------------------------------------------------

core::Task<nlohmann::ordered_json> PeerSessionManager::describe(SessionPtr session,
                                                                std::string media, bool offer) {
  // Failures end in a log line, a crash report and an empty object, not in an exception, so
  // callers have to check for an empty result before sending it.
  try {
    if (!session || !session->peerConnection) {
      throw std::runtime_error("the session has no connection");
    }
    // A copy of the pointer keeps the connection object alive over the awaits below, whatever
    // happens to the session meanwhile.
    auto pc = session->peerConnection;
    Value constraints = media == kMediaData ? dataOfferConstraints : Value(ValueMap{});
    auto asking = offer ? pc->createOffer(std::move(constraints))
                        : pc->createAnswer(std::move(constraints));
    SessionDescription made = co_await std::move(asking);
    // The profile is rewritten before setLocalDescription, so the description applied locally and
    // the one sent to the peer are the same text.
    SessionDescription local = rewriteH264Profile(std::move(made));
    auto setting = pc->setLocalDescription(local);
    co_await std::move(setting);
    nlohmann::ordered_json description;
    description["sdp"] = local.sdp;
    description["type"] = local.type;
    nlohmann::ordered_json out;
    out["to"] = session->peerId;
    out["from"] = selfId;
    out["description"] = std::move(description);
    out["session_id"] = session->sessionId;
    // Only an offer names its media; an answer refers to a session whose kind is already settled.
    if (offer) out["media"] = media;
    co_return out;
  } catch (...) {
    logFailure(offer ? "[peers] offer failed: " : "[peers] answer failed: ",
               std::current_exception());
    tasks_.spawn(app::CrashReporter::instance().captureException(std::current_exception()));
  }
  co_return nlohmann::ordered_json::object();
}

core::Task<nlohmann::ordered_json> PeerSessionManager::createOffer(SessionPtr session,
                                                                   std::string media) {
  auto describing = describe(std::move(session), std::move(media), true);
  co_return co_await std::move(describing);
}

core::Task<nlohmann::ordered_json> PeerSessionManager::createAnswer(std::string sessionId,
                                                                    std::string media) {
  auto it = sessions.find(sessionId);
  // Looks up the map key. An unknown id gives the same empty object as a failed answer, so the
  // caller cannot tell the two apart from the result.
  if (it == sessions.end()) co_return nlohmann::ordered_json::object();
  auto describing = describe(it->second, std::move(media), false);
  co_return co_await std::move(describing);
}

SessionDescription PeerSessionManager::rewriteH264Profile(SessionDescription description) {
  const std::string from = kH264HighProfile, to = kH264BaselineProfile;
  std::string& sdp = description.sdp;
  // The search goes on behind the inserted text, so each occurrence is handled once and the loop
  // ends. The match is exact and case-sensitive: "profile-level-id=640c1f" changes, while the same
  // id in capitals or with another level stays.
  for (auto at = sdp.find(from); at != std::string::npos; at = sdp.find(from, at + to.size())) {
    sdp.replace(at, from.size(), to);
  }
  return description;
}

// ---------------------------------------------------------------------------------------

core::Task<void> PeerSessionManager::createTransferChannel(SessionPtr session) {
  // With "negotiated" false the other side learns of the channel from the connection itself and
  // receives it through its data channel event, so it does not create one of its own.
  Value options = ValueMap{{"ordered", true},       {"maxRetransmitTime", -1},
                           {"maxRetransmits", -1},  {"protocol", "sctp"},
                           {"negotiated", false},   {"id", 0}};
  auto pc = session->peerConnection;
  if (!pc) co_return;
  auto creating = pc->createDataChannel(kTransferChannelLabel, std::move(options));
  ChannelPtr channel = co_await std::move(creating);
  attachDataChannel(session, std::move(channel));
}

void PeerSessionManager::attachDataChannel(SessionPtr session, ChannelPtr channel) {
  if (!session || !channel) return;
  // Clients can call this for a session that createSession never prepared; the subscriptions still
  // need a place to be stored.
  if (!session->hooks) session->hooks = std::make_shared<ConnectionHooks>();
  std::weak_ptr<PeerSession> weak = session;
  std::weak_ptr<core::rtc::DataChannel> weakChannel = channel;
  std::weak_ptr<bool> alive = alive_;
  auto& subs = session->hooks->channelSubscriptions;
  subs.push_back(channel->onState([](const std::string& state) {
    core::appLog("DATA_CHANNEL onDataChannelState" + state);
  }));
  // The message is delivered with the channel it came on. Subscriptions of earlier channels stay
  // in the list, so a message may belong to a channel other than session->dataChannel.
  subs.push_back(channel->onMessage(
      [this, weak, weakChannel, alive](const core::rtc::DataChannelMessage& message) {
        auto s = weak.lock();
        auto c = weakChannel.lock();
        if (s && c && !alive.expired() && onDataChannelMessage) onDataChannelMessage(s, c, message);
      }));
  // Stored, and its listeners attached, before the callback runs, so a client that starts sending
  // from onDataChannel finds the session complete.
  session->dataChannel = channel;
  if (onDataChannel) onDataChannel(session, channel);
}

// ---------------------------------------------------------------------------------------

namespace {

// Stops every track of a local stream, then releases it.
core::Task<void> endStream(StreamPtr stream, const char* what) {
  if (!stream) co_return;
  // Errors are logged and go no further, so a capture device that fails to stop does not keep the
  // caller from closing its connections.
  try {
    for (const char* kind : {kMediaAudio, kMediaVideo}) {
      for (const auto& track : stream->tracksOf(kind)) {
        auto stopping = track->stop();
        co_await std::move(stopping);
      }
    }
    auto disposing = stream->dispose();
    co_await std::move(disposing);
  } catch (...) {
    logFailure(std::string("[peers] stopping the ") + what + ": ", std::current_exception());
  }
}

}  // namespace

core::Task<void> PeerSessionManager::stopLocalStream() {
  // The member is emptied before the first wait. A second close running in the meantime finds null
  // and does nothing, and a stream opened by a new call is not wiped when this one finishes.
  auto ending = endStream(std::exchange(localStream, nullptr), "local stream");
  co_await std::move(ending);
  auto endingScreen = stopScreenStream();
  co_await std::move(endingScreen);
}

core::Task<void> PeerSessionManager::stopScreenStream() {
  auto ending = endStream(std::exchange(screenStream_, nullptr), "shared screen");
  co_await std::move(ending);
}

core::Task<void> PeerSessionManager::closeConnection(SessionPtr session, bool withChannel) {
  // Cancelled first, or the timer could start an ICE restart on a connection that is being closed.
  // Errors below are logged, so a caller closing several sessions carries on with the next.
  if (session->hooks) session->hooks->restartGrace.cancel();
  try {
    if (auto pc = session->peerConnection) {
      auto closing = pc->close();
      co_await std::move(closing);
    }
    if (auto channel = session->dataChannel; channel && withChannel) {
      auto closing = channel->close();
      co_await std::move(closing);
    }
  } catch (...) {
    logFailure("[peers] closing a session: ", std::current_exception());
  }
}

core::Task<void> PeerSessionManager::closeSession(SessionPtr session) {
  if (!session) co_return;
  // A transfer's session has no part in the call's media: its close leaves them alone.
  const bool isMedia = isMediaKind(session->media);
  if (isMedia) {
    auto stopping = stopLocalStream();
    co_await std::move(stopping);
  }
  auto closing = closeConnection(session, true);
  co_await std::move(closing);
  if (isMedia) {
    senders.clear();
    videoSource = VideoSource::Camera;
  }
  // A media session takes the peer's other media sessions with it; a data session goes
  // alone (the user's own devices share one peer id). Whatever leaves the map is closed.
  std::vector<SessionPtr> removed = removeSessions([&](const std::string&, const SessionPtr& s) {
    return s == session || (isMedia && isMediaKind(s->media) && s->peerId == session->peerId);
  });
  for (auto& other : removed) {
    // This one was closed above; only the peer's other media sessions still need it.
    if (other == session) continue;
    auto closingOther = closeConnection(other, true);
    co_await std::move(closingOther);
  }
}

std::vector<SessionPtr> PeerSessionManager::removeSessions(
    const std::function<bool(const std::string& key, const SessionPtr&)>& match) {
  // Runs without a wait, so no other coroutine can change the map under the iterator. Callers
  // close the returned sessions afterwards, when the map no longer matters to their loop.
  std::vector<SessionPtr> removed;
  for (auto it = sessions.begin(); it != sessions.end();) {
    if (match(it->first, it->second)) {
      removed.push_back(it->second);
      it = sessions.erase(it);
    } else {
      ++it;
    }
  }
  return removed;
}

void PeerSessionManager::closeSessionById(const std::string& sessionId) {
  auto it = sessions.find(sessionId);
  // Closing runs in the background and the function returns before it is done; an unknown id is
  // ignored.
  if (it != sessions.end()) tasks_.spawn(closeSession(it->second));
}

core::Task<void> PeerSessionManager::closeAllSessions() {
  auto stopping = stopLocalStream();
  co_await std::move(stopping);
  // The call's sessions only: a transfer running beside the call goes on.
  std::vector<SessionPtr> media = removeSessions(
      [](const std::string&, const SessionPtr& s) { return isMediaKind(s->media); });
  for (auto& s : media) {
    auto closing = closeConnection(s, false);
    co_await std::move(closing);
  }
  // The senders went with their connections; the next call starts on the camera, so its
  // screen share is not refused as one already running.
  senders.clear();
  videoSource = VideoSource::Camera;
}

// ---------------------------------------------------------------------------------------

void PeerSessionManager::switchToScreenShare(StreamPtr screenStream) {
  // Handing over the screen already being shared must be caught here. Further down it would count
  // as refused because the source is Screen, and its running capture would be stopped.
  if (!screenStream || screenStream == screenStream_) return;
  auto screenTracks = screenStream->tracksOf(kMediaVideo);
  if (!localStream || videoSource == VideoSource::Screen || screenTracks.empty()) {
    // Refused: a capture nobody carries would go on running.
    tasks_.spawn(endStream(std::move(screenStream), "refused screen"));
    return;
  }
  // Swaps the track inside the existing senders, which needs no new offer. The camera track stays
  // in localStream and is not stopped, so switchToCamera can put it back.
  for (const auto& sender : senders) {
    if (sender->track() && sender->track()->kind() == kMediaVideo) {
      tasks_.spawn(sender->replaceTrack(screenTracks.front()));
    }
  }
  screenStream_ = screenStream;
  if (onLocalStream) onLocalStream(screenStream);
  videoSource = VideoSource::Screen;
}

void PeerSessionManager::switchToCamera() {
  if (!localStream) return;
  auto cameraTracks = localStream->tracksOf(kMediaVideo);
  // The call has two meanings. With the camera already in use it asks the track to change to
  // another camera; during a screen share it returns to the camera.
  if (videoSource == VideoSource::Camera) {
    if (!cameraTracks.empty()) {
      auto switching = [](std::shared_ptr<MediaStreamTrack> t) -> core::Task<void> {
        auto s = t->switchCamera();
        co_await std::move(s);
      };
      tasks_.spawn(switching(cameraTracks.front()));
    }
    return;
  }
  // The screen's track is of kind video too, so this finds the senders that carry it. They are
  // collected now, and the task works on this fixed list.
  std::vector<std::shared_ptr<core::rtc::RtpSender>> video;
  for (const auto& sender : senders) {
    if (sender->track() && sender->track()->kind() == kMediaVideo) video.push_back(sender);
  }
  // The screen's capture ends once no sender carries it any more.
  auto replacing = [](std::vector<std::shared_ptr<core::rtc::RtpSender>> video,
                      std::shared_ptr<MediaStreamTrack> camera,
                      StreamPtr screen) -> core::Task<void> {
    // A failed replacement is logged and the loop goes on, so the screen's capture is ended in any
    // case. Without a camera track nothing is replaced and only the capture ends.
    for (const auto& sender : video) {
      if (!camera) break;
      try {
        auto replace = sender->replaceTrack(camera);
        co_await std::move(replace);
      } catch (...) {
        logFailure("[peers] putting the camera back: ", std::current_exception());
      }
    }
    auto ending = endStream(std::move(screen), "shared screen");
    co_await std::move(ending);
  };
  // The task takes over the screen stream and the member becomes null at once, so a new share can
  // begin while the old capture is still winding down.
  tasks_.spawn(replacing(std::move(video), cameraTracks.empty() ? nullptr : cameraTracks.front(),
                         std::exchange(screenStream_, nullptr)));
  videoSource = VideoSource::Camera;
  if (onLocalStream) onLocalStream(localStream);
}

namespace {

void toggleFirst(core::TaskScope& tasks, const StreamPtr& stream, const char* kind) {
  if (!stream) return;
  auto tracks = stream->tracksOf(kind);
  if (tracks.empty()) return;
  // Flips only the enabled flag of the first track: one that is enabled gets setEnabled(false) and
  // stays in the stream, so the next toggle brings it back without opening the device again.
  tasks.spawn(tracks.front()->setEnabled(!tracks.front()->enabled()));
}

}  // namespace

void PeerSessionManager::toggleLocalVideo() { toggleFirst(tasks_, localStream, kMediaVideo); }
void PeerSessionManager::toggleLocalAudio() { toggleFirst(tasks_, localStream, kMediaAudio); }

// ---------------------------------------------------------------------------------------

PeerSessionManager& ensurePeerSessionManager() {
  const std::string self = core::currentUser.userid();
  if (!gManager) {
    gManager = std::make_unique<PeerSessionManager>(self);
    core::appLog("[peers] the session manager is ready");
  }
  // Later calls reuse the manager and change only the id. Sessions already in the map keep keys
  // built from the earlier id; new keys and the "from" of new frames use this one.
  gManager->selfId = self;  // follows the signed-in user
  // Looks the manager up for each signal instead of capturing it. Writing the slot again on a
  // repeated call simply replaces it with the same handler.
  core::pushHandlers().peerSignal = [](const proto::CommonMessage& message) {
    PeerSessionManager::instance().receiveSignal(message);
  };
  return *gManager;
}

void initPeerSessionManager(core::Container& container) {
  // Only the address is kept, so the container must outlive whoever asks peerSessionContainer for
  // it.
  gContainer = &container;
  ensurePeerSessionManager();
  // The engine's capture source, sound output and ICE addresses come from the settings;
  // without this a machine with no camera could never start a call.
  auto configuring = core::rtc::configureEngine();
  // Detached, so startup does not wait for the engine's configuration to finish.
  std::move(configuring).detach();
}

core::Container* peerSessionContainer() { return gContainer; }

}  // namespace calls
