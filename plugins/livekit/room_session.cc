#include "plugins/livekit/room_session.h"

#include <glib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <tuple>

#include "core/proto/livekit/livekit_models.pb.h"
#include "core/proto/livekit/livekit_rtc.pb.h"
#include "plugins/livekit/signal_read.h"
#include "plugins/webrtc/peer_connection.h"
#include "plugins/webrtc/sdp_util.h"

namespace plugins::livekit {

namespace {

// The four time-outs of a connection, the publisher's negotiation debounce, and the
// receiver statistics' period.
constexpr int kJoinTimeoutMs = 10'000;
constexpr int kPeerConnectionTimeoutMs = 10'000;
constexpr int kPublishTimeoutMs = 10'000;
constexpr int kResumeTimeoutMs = 10'000;
constexpr int kNegotiationDebounceMs = 20;
constexpr int kStatsIntervalMs = 2'000;
// Reconnection: the delays before each attempt; a resume first, then full rejoins.
constexpr int kReconnectDelaysMs[] = {0, 300, 1200, 2700, 4800, 7000, 7000, 7000, 7000, 7000};
constexpr int kMaxReconnectAttempts = sizeof(kReconnectDelaysMs) / sizeof(int);
constexpr int kResumeAttempts = 2;

constexpr const char* kReliableLabel = "_reliable";
constexpr const char* kLossyLabel = "_lossy";

using Weak = std::weak_ptr<RoomSession>;

// A one-shot GLib timer that reaches the session only while it lives.
guint later(int ms, Weak weak, std::function<void(RoomSession&)> work) {
  struct Job {
    Weak weak;
    std::function<void(RoomSession&)> work;
  };
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, guint(ms),
      +[](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        if (auto self = job->weak.lock()) job->work(*self);
        return G_SOURCE_REMOVE;
      },
      new Job{std::move(weak), std::move(work)},
      +[](gpointer data) { delete static_cast<Job*>(data); });
}

void cancel(guint& timer) {
  if (timer) g_source_remove(std::exchange(timer, 0));
}

std::int64_t nowMs() { return g_get_real_time() / 1000; }

const char* qualityName(::livekit::ConnectionQuality quality) {
  switch (quality) {
    case ::livekit::EXCELLENT:
      return "excellent";
    case ::livekit::GOOD:
      return "good";
    case ::livekit::POOR:
      return "poor";
    case ::livekit::LOST:
      return "lost";
    default:
      return "unknown";
  }
}

std::string iceUfrag(const std::string& sdp) {
  const auto at = sdp.find("a=ice-ufrag:");
  if (at == std::string::npos) return "";
  const auto start = at + 12;
  return sdp.substr(start, sdp.find_first_of("\r\n", start) - start);
}

// The stream id of a forwarded track names its publisher and itself: "PA_x|TR_y".
std::string trackSidOfStream(const std::string& stream) {
  const auto bar = stream.find('|');
  return bar == std::string::npos ? "" : stream.substr(bar + 1);
}

}  // namespace

struct RoomSession::Local {
  std::string source;  // "microphone" | "camera"
  std::string cid;
  std::string sid;
  std::string name;
  std::string deviceId;
  CameraOptions camera;
  std::shared_ptr<rtc::MediaTrack> track;  // null while a camera is muted (capture released)
  std::string senderId;
  bool muted = false;
  bool paused = false;  // dynacast: nobody takes our layer
  bool published = false;
  guint publishTimer = 0;
  std::vector<Reply> waiting;
};

struct RoomSession::Remote {
  ::livekit::ParticipantInfo info;
  bool speaking = false;
  double audioLevel = 0;
  std::int64_t lastSpokeAt = 0;
  std::string quality = "unknown";
  std::map<std::string, std::shared_ptr<rtc::MediaTrack>> tracks;  // track sid -> received
  std::map<std::string, bool> wanted;                              // track sid -> subscribe
};

std::shared_ptr<RoomSession> RoomSession::create(std::string id, rtc::MediaCapture& capture,
                                                 const webrtc::EngineSettings& settings,
                                                 EventSink events) {
  return std::shared_ptr<RoomSession>(
      new RoomSession(std::move(id), capture, settings, std::move(events)));
}

RoomSession::RoomSession(std::string id, rtc::MediaCapture& capture,
                         const webrtc::EngineSettings& settings, EventSink events)
    : id_(std::move(id)), capture_(capture), settings_(settings), events_(std::move(events)) {}

RoomSession::~RoomSession() {
  stopTimers();
  if (signal_) signal_->close();
  closeTransports();
  for (auto& local : locals_) {
    cancel(local->publishTimer);
    if (local->track) local->track->stop();
  }
}

void RoomSession::emit(std::string name, engine::ValueMap fields) {
  fields["event"] = std::move(name);
  fields["roomId"] = id_;
  if (events_) events_(std::move(fields));
}

// ---------------------------------------------------------------------------------------
// Connecting

void RoomSession::connect(ConnectOptions options, Reply reply) {
  if (state_ != "disconnected") return reply(false, {}, "the room is already connected");
  options_ = std::move(options);
  connecting_ = std::move(reply);
  state_ = "connecting";
  emit("connectionStateChanged", {{"state", state_}});
  openSignal(false);
}

void RoomSession::openSignal(bool resume) {
  Weak weak = weak_from_this();
  if (!signal_) {
    signal_ = SignalClient::create(
        [weak](const ::livekit::SignalResponse& r) {
          if (auto self = weak.lock()) self->onSignal(r);
        },
        [weak](const std::string& error) {
          if (auto self = weak.lock()) self->onSignalClosed(error);
        });
  }
  resuming_ = resume;
  const std::string url =
      signalUrl(options_.url, options_.token, options_.signal, resume ? localSid_ : std::string());
  cancel(joinTimer_);
  joinTimer_ = later(resume ? kResumeTimeoutMs : kJoinTimeoutMs, weak, [](RoomSession& s) {
    s.joinTimer_ = 0;
    s.signal_->close();
    s.lostSignal(s.resuming_ ? "resume timed out" : "join timed out");
  });
  signal_->open(url, [weak](bool ok, const std::string& error) {
    auto self = weak.lock();
    if (!self || ok) return;
    cancel(self->joinTimer_);
    self->lostSignal(error);
  });
}

void RoomSession::onSignal(const ::livekit::SignalResponse& r) {
  using R = ::livekit::SignalResponse;
  switch (r.message_case()) {
    case R::kJoin:
      onJoin(r.join());
      break;
    case R::kReconnect:
      cancel(joinTimer_);
      resuming_ = false;
      attempt_ = 0;
      state_ = "connected";
      emit("connectionStateChanged", {{"state", state_}});
      emit("reconnected", {{"fullRejoin", false}});
      break;
    case R::kOffer:
      onOffer(r.offer().sdp(), r.offer().id());
      break;
    case R::kAnswer:
      onAnswer(r.answer().sdp());
      break;
    case R::kTrickle:
      onTrickle(r.trickle().candidateinit(), r.trickle().target() == ::livekit::PUBLISHER);
      break;
    case R::kUpdate:
    case R::kSpeakersChanged:
    case R::kConnectionQuality:
      onParticipants(r);
      break;
    case R::kTrackPublished: {
      for (auto& local : locals_) {
        if (local->cid != r.track_published().cid()) continue;
        cancel(local->publishTimer);
        local->sid = r.track_published().track().sid();
        publish(*local);
      }
      break;
    }
    case R::kRoomUpdate: {
      const auto& room = r.room_update().room();
      if (room.metadata() != roomMetadata_) {
        roomMetadata_ = room.metadata();
        emit("roomMetadataChanged", {{"metadata", roomMetadata_}});
      }
      if (room.active_recording() != recording_) {
        recording_ = room.active_recording();
        emit("recordingStatusChanged", {{"isRecording", recording_}});
      }
      break;
    }
    case R::kSubscribedQualityUpdate: {
      const auto& u = r.subscribed_quality_update();
      bool any = false;
      for (const auto& q : u.subscribed_qualities()) any |= q.enabled();
      for (const auto& c : u.subscribed_codecs()) {
        for (const auto& q : c.qualities()) any |= q.enabled();
      }
      onQualityUpdate(u.track_sid(), any);
      break;
    }
    case R::kMute: {
      for (auto& local : locals_) {
        if (local->sid == r.mute().sid() && local->muted != r.mute().muted()) {
          local->muted = r.mute().muted();
          if (local->track) local->track->setEnabled(!local->muted);
          emit("localTrackMuted", {{"source", local->source},
                                   {"muted", local->muted},
                                   {"localParticipant", localValue()}});
        }
      }
      break;
    }
    case R::kLeave: {
      const auto& leave = r.leave();
      if (leave.action() == ::livekit::LeaveRequest::RESUME) {
        signal_->close();
        lostSignal("the server asked for a resume");
      } else if (leave.action() == ::livekit::LeaveRequest::RECONNECT || leave.can_reconnect()) {
        signal_->close();
        fullRejoin("the server asked for a full reconnection");
      } else {
        finish(leave.reason(), "");
      }
      break;
    }
    case R::kPong:
    case R::kPongResp:
      cancel(pongTimer_);
      break;
    default:
      break;
  }
}

void RoomSession::onJoin(const ::livekit::JoinResponse& join) {
  cancel(joinTimer_);
  const bool rejoin = !localSid_.empty();
  roomSid_ = join.room().sid();
  roomName_ = join.room().name();
  roomMetadata_ = join.room().metadata();
  recording_ = join.room().active_recording();
  const auto& me = join.participant();
  localSid_ = me.sid();
  localIdentity_ = me.identity();
  localName_ = me.name();
  localMetadata_ = me.metadata();
  localAttributes_ = {me.attributes().begin(), me.attributes().end()};

  // The configured servers, then the join answer's.
  engine::ValueMap configuration =
      options_.rtcConfiguration.isMap() ? options_.rtcConfiguration.asMap() : engine::ValueMap{};
  engine::ValueList servers = configuration["iceServers"].isList()
                                  ? configuration["iceServers"].asList()
                                  : engine::ValueList{};
  for (auto& server : joinIceServers(join)) servers.push_back(std::move(server));
  configuration["iceServers"] = servers;
  options_.rtcConfiguration = configuration;

  std::string why;
  if (!makeTransports(why)) return failConnect(why);
  for (const auto& other : join.other_participants()) updateRemote(other);
  startPing(join.ping_interval(), join.ping_timeout());

  if (rejoin) {
    // Our publications go out again on the new transports.
    for (auto& local : locals_) {
      local->sid.clear();
      local->senderId.clear();
      local->published = false;
      publish(*local);
    }
  } else {
    if (options_.microphone)
      setSourceEnabled("microphone", true, options_.microphoneDevice, {}, {});
    if (options_.camera) {
      setSourceEnabled("camera", true, options_.cameraOptions.capture.deviceId,
                       options_.cameraOptions, {});
    }
  }
  negotiateSoon();
  cancel(joinTimer_);
  joinTimer_ = later(kPeerConnectionTimeoutMs, weak_from_this(), [](RoomSession& s) {
    s.joinTimer_ = 0;
    s.lostSignal("the media transports did not connect in time");
  });
}

bool RoomSession::makeTransports(std::string& why) {
  closeTransports();
  Weak weak = weak_from_this();
  auto sinkFor = [weak](bool publisher) {
    return [weak, publisher](engine::ValueMap event) {
      if (auto self = weak.lock()) self->onTransportEvent(publisher, event);
    };
  };
  auto channelSink = [weak](std::shared_ptr<webrtc::DataChannel> channel) {
    if (auto self = weak.lock()) self->channels_[channel->id()] = channel;
  };
  publisher_ = webrtc::PeerConnection::create(id_ + "-pub", options_.rtcConfiguration, settings_,
                                              sinkFor(true), {}, channelSink, why);
  if (!publisher_) return false;
  auto trackSink = [weak](std::shared_ptr<rtc::MediaTrack> track) {
    if (auto self = weak.lock()) self->received_.push_back(track);
  };
  subscriber_ = webrtc::PeerConnection::create(id_ + "-sub", options_.rtcConfiguration, settings_,
                                               sinkFor(false), trackSink, channelSink, why);
  if (!subscriber_) return false;
  reliable_ =
      publisher_->createDataChannel(kReliableLabel, engine::ValueMap{{"ordered", true}}, why);
  lossy_ = publisher_->createDataChannel(
      kLossyLabel, engine::ValueMap{{"ordered", false}, {"maxRetransmits", 0}}, why);
  if (!reliable_ || !lossy_) return false;
  channels_[reliable_->id()] = reliable_;
  channels_[lossy_->id()] = lossy_;
  return true;
}

void RoomSession::closeTransports() {
  cancel(negotiateTimer_);
  cancel(statsTimer_);
  for (auto& [id, channel] : channels_) channel->detach();
  channels_.clear();
  reliable_.reset();
  lossy_.reset();
  if (publisher_) publisher_->close();
  if (subscriber_) subscriber_->close();
  publisher_.reset();
  subscriber_.reset();
  pendingPublisherCandidates_.clear();
  pendingSubscriberCandidates_.clear();
  publisherHasRemote_ = subscriberHasRemote_ = false;
  subscriberConnected_ = subscriberWantsData_ = subscriberDataOpen_ = false;
  subscriberUfrag_.clear();
  offering_ = renegotiate_ = false;
  orphanTracks_.clear();
  received_.clear();
  mids_.clear();
  lastBytes_.clear();
  for (auto& remote : remotes_) remote->tracks.clear();
}

void RoomSession::connectedNow() {
  cancel(joinTimer_);
  const bool wasConnected = !connecting_;
  state_ = "connected";
  attempt_ = 0;
  emit("connectionStateChanged", {{"state", state_}});
  if (statsTimer_ == 0) {
    statsTimer_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kStatsIntervalMs,
        +[](gpointer data) -> gboolean {
          if (auto self = static_cast<Weak*>(data)->lock()) self->statsTick();
          return G_SOURCE_CONTINUE;
        },
        new Weak(weak_from_this()), +[](gpointer data) { delete static_cast<Weak*>(data); });
  }
  if (wasConnected) {
    emit("reconnected", {{"fullRejoin", true}});
    return;
  }
  Reply reply = std::exchange(connecting_, {});
  reply(true, snapshot(), "");
}

void RoomSession::failConnect(const std::string& why) {
  Reply reply = std::exchange(connecting_, {});
  stopTimers();
  if (signal_) signal_->close();
  closeTransports();
  state_ = "disconnected";
  localSid_.clear();
  emit("connectionStateChanged", {{"state", state_}});
  if (reply) reply(false, {}, why);
}

// ---------------------------------------------------------------------------------------
// Losing and finding the link

void RoomSession::onSignalClosed(const std::string& error) {
  if (state_ == "disconnected") return;
  lostSignal(error.empty() ? "the signalling link closed" : error);
}

void RoomSession::lostSignal(const std::string& why) {
  if (connecting_) return failConnect(why);
  if (state_ == "disconnected") return;
  cancel(pingTimer_);
  cancel(pongTimer_);
  if (state_ != "reconnecting") {
    state_ = "reconnecting";
    emit("connectionStateChanged", {{"state", state_}});
    emit("reconnecting", {{"reason", why}});
  }
  scheduleAttempt();
}

void RoomSession::scheduleAttempt() {
  if (attempt_ >= kMaxReconnectAttempts) {
    return finish(::livekit::JOIN_FAILURE, "reconnection gave up");
  }
  const int delay = kReconnectDelaysMs[attempt_];
  ++attempt_;
  emit("reconnectAttempt",
       {{"attempt", attempt_}, {"maximum", kMaxReconnectAttempts}, {"delay", delay}});
  cancel(attemptTimer_);
  attemptTimer_ = later(delay, weak_from_this(), [](RoomSession& s) {
    s.attemptTimer_ = 0;
    // A resume keeps the transports; once it has failed, the room is joined anew.
    if (s.attempt_ <= kResumeAttempts && s.publisher_) {
      s.openSignal(true);
    } else {
      s.closeTransports();
      s.forgetRemotes();
      s.openSignal(false);
    }
  });
}

void RoomSession::fullRejoin(const std::string& why) {
  if (state_ == "disconnected") return;
  if (signal_) signal_->close();
  cancel(joinTimer_);
  closeTransports();
  forgetRemotes();
  attempt_ = std::max(attempt_, kResumeAttempts);
  if (state_ != "reconnecting") {
    state_ = "reconnecting";
    emit("connectionStateChanged", {{"state", state_}});
    emit("reconnecting", {{"reason", why}});
  }
  scheduleAttempt();
}

// Before a new join: the others are met again in its answer, those still there.
void RoomSession::forgetRemotes() {
  for (auto& remote : remotes_) {
    emit("participantDisconnected", {{"participant", participantValue(*remote)}});
  }
  remotes_.clear();
}

void RoomSession::finish(int reason, const std::string& why) {
  if (connecting_)
    return failConnect(
        why.empty() ? ::livekit::DisconnectReason_Name(::livekit::DisconnectReason(reason)) : why);
  stopTimers();
  if (signal_) signal_->close();
  closeTransports();
  for (auto& local : locals_) {
    cancel(local->publishTimer);
    if (local->track) local->track->stop();
  }
  locals_.clear();
  remotes_.clear();
  state_ = "disconnected";
  localSid_.clear();
  emit("connectionStateChanged", {{"state", state_}});
  emit("disconnected",
       {{"reason", ::livekit::DisconnectReason_Name(::livekit::DisconnectReason(reason))}});
}

void RoomSession::disconnect() {
  if (state_ == "disconnected") return;
  if (signal_ && signal_->isOpen()) {
    ::livekit::SignalRequest request;
    request.mutable_leave()->set_reason(::livekit::CLIENT_INITIATED);
    request.mutable_leave()->set_action(::livekit::LeaveRequest::DISCONNECT);
    signal_->send(request);
  }
  finish(::livekit::CLIENT_INITIATED, connecting_ ? "the connection was cancelled" : "");
}

void RoomSession::failTransportForTest() {
  onTransportEvent(false, {{"event", "connectionState"}, {"state", "failed"}});
}

void RoomSession::startPing(int intervalSeconds, int timeoutSeconds) {
  cancel(pingTimer_);
  if (intervalSeconds <= 0) return;
  pingTimeout_ = timeoutSeconds > 0 ? timeoutSeconds : intervalSeconds * 3;
  pingTimer_ = g_timeout_add_full(
      G_PRIORITY_DEFAULT, guint(intervalSeconds * 1000),
      +[](gpointer data) -> gboolean {
        auto self = static_cast<Weak*>(data)->lock();
        if (!self) return G_SOURCE_REMOVE;
        ::livekit::SignalRequest ping;
        ping.set_ping(nowMs());
        self->signal_->send(ping);
        ::livekit::SignalRequest request;
        request.mutable_ping_req()->set_timestamp(nowMs());
        self->signal_->send(request);
        if (self->pongTimer_ == 0) {
          self->pongTimer_ = later(self->pingTimeout_ * 1000, self, [](RoomSession& s) {
            s.pongTimer_ = 0;
            s.signal_->close();
            s.lostSignal("no pong in time");
          });
        }
        return G_SOURCE_CONTINUE;
      },
      new Weak(weak_from_this()), +[](gpointer data) { delete static_cast<Weak*>(data); });
}

void RoomSession::stopTimers() {
  for (guint* t :
       {&negotiateTimer_, &pingTimer_, &pongTimer_, &joinTimer_, &attemptTimer_, &statsTimer_}) {
    cancel(*t);
  }
}

// ---------------------------------------------------------------------------------------
// Transports

void RoomSession::onTransportEvent(bool publisher, const engine::ValueMap& event) {
  const std::string name = event.count("event") ? event.at("event").asString() : "";
  auto field = [&](const char* key) -> const engine::Value& {
    static const engine::Value none;
    auto it = event.find(key);
    return it == event.end() ? none : it->second;
  };
  if (name == "iceCandidate") {
    const engine::Value& c = field("candidate");
    nlohmann::json init = {{"candidate", c["candidate"].asString()},
                           {"sdpMid", c["sdpMid"].asString()},
                           {"sdpMLineIndex", c["sdpMLineIndex"].asInt()}};
    ::livekit::SignalRequest request;
    request.mutable_trickle()->set_candidateinit(init.dump());
    request.mutable_trickle()->set_target(publisher ? ::livekit::PUBLISHER : ::livekit::SUBSCRIBER);
    if (signal_) signal_->send(request);
  } else if (name == "connectionState") {
    const std::string state = field("state").asString();
    if (!publisher) {
      subscriberConnected_ = state == "connected";
      maybeConnected();
    }
    if (state == "failed" && state_ != "disconnected") fullRejoin("a media transport failed");
  } else if (name == "track" && !publisher) {
    onRemoteTrack(event);
  } else if (name == "dataChannel" && !publisher && field("label").asString() == kReliableLabel) {
    subscriberDataOpen_ = true;
    maybeConnected();
  } else if (name == "dataChannelMessage") {
    onData(field("data"));
  }
}

// Connected once the subscriber transport is, and the server's data channels on it are open
// where its offer had them: from then on nothing sent to us is lost.
void RoomSession::maybeConnected() {
  if (state_ == "connected" || !subscriberConnected_) return;
  if (subscriberWantsData_ && !subscriberDataOpen_) return;
  connectedNow();
}

void RoomSession::negotiateSoon() {
  if (negotiateTimer_) return;
  negotiateTimer_ = later(kNegotiationDebounceMs, weak_from_this(), [](RoomSession& s) {
    s.negotiateTimer_ = 0;
    s.negotiate();
  });
}

void RoomSession::negotiate() {
  if (!publisher_) return;
  if (offering_) {
    renegotiate_ = true;
    return;
  }
  offering_ = true;
  Weak weak = weak_from_this();
  auto pc = publisher_;
  pc->createOffer({}, [weak, pc](bool ok, engine::Value offer, std::string) {
    auto self = weak.lock();
    if (!self || pc != self->publisher_) return;
    if (!ok) {
      self->offering_ = false;
      return;
    }
    pc->setLocalDescription(offer, [weak, pc, offer](bool ok, engine::Value, std::string) {
      auto self = weak.lock();
      if (!self || pc != self->publisher_ || !ok) return;
      ::livekit::SignalRequest request;
      request.mutable_offer()->set_type("offer");
      request.mutable_offer()->set_sdp(offer["sdp"].asString());
      request.mutable_offer()->set_id(++self->offerId_);
      self->signal_->send(request);
    });
  });
}

void RoomSession::onAnswer(const std::string& sdp) {
  if (!publisher_) return;
  Weak weak = weak_from_this();
  auto pc = publisher_;
  pc->setRemoteDescription(engine::ValueMap{{"type", "answer"}, {"sdp", sdp}},
                           [weak, pc](bool, engine::Value, std::string) {
                             auto self = weak.lock();
                             if (!self || pc != self->publisher_) return;
                             self->publisherHasRemote_ = true;
                             std::string why;
                             for (auto& c : self->pendingPublisherCandidates_)
                               pc->addCandidate(c, why);
                             self->pendingPublisherCandidates_.clear();
                             self->offering_ = false;
                             if (std::exchange(self->renegotiate_, false)) self->negotiateSoon();
                           });
}

void RoomSession::onOffer(const std::string& sdp, std::uint32_t id) {
  if (!subscriber_) return;
  const std::string ufrag = iceUfrag(sdp);
  if (!subscriberUfrag_.empty() && !ufrag.empty() && ufrag != subscriberUfrag_) {
    // webrtcbin cannot restart ICE on a running transport: the room is joined anew.
    return fullRejoin("the server restarted ICE");
  }
  subscriberUfrag_ = ufrag;
  subscriberWantsData_ |= sdp.find("m=application") != std::string::npos;
  Weak weak = weak_from_this();
  auto pc = subscriber_;
  pc->setRemoteDescription(
      engine::ValueMap{{"type", "offer"}, {"sdp", sdp}},
      [weak, pc, id](bool ok, engine::Value, std::string) {
        auto self = weak.lock();
        if (!self || pc != self->subscriber_ || !ok) return;
        self->subscriberHasRemote_ = true;
        std::string why;
        for (auto& c : self->pendingSubscriberCandidates_) pc->addCandidate(c, why);
        self->pendingSubscriberCandidates_.clear();
        pc->createAnswer({}, [weak, pc, id](bool ok, engine::Value answer, std::string) {
          auto self = weak.lock();
          if (!self || pc != self->subscriber_ || !ok) return;
          pc->setLocalDescription(answer,
                                  [weak, pc, answer, id](bool ok, engine::Value, std::string) {
                                    auto self = weak.lock();
                                    if (!self || pc != self->subscriber_ || !ok) return;
                                    ::livekit::SignalRequest request;
                                    request.mutable_answer()->set_type("answer");
                                    request.mutable_answer()->set_sdp(answer["sdp"].asString());
                                    request.mutable_answer()->set_id(id);
                                    self->signal_->send(request);
                                  });
        });
      });
}

void RoomSession::onTrickle(const std::string& candidateInit, bool publisher) {
  engine::ValueMap candidate = trickleCandidate(candidateInit);
  if (candidate.empty()) return;
  auto& pc = publisher ? publisher_ : subscriber_;
  if (!pc) return;
  if (!(publisher ? publisherHasRemote_ : subscriberHasRemote_)) {
    (publisher ? pendingPublisherCandidates_ : pendingSubscriberCandidates_).push_back(candidate);
    return;
  }
  std::string why;
  pc->addCandidate(candidate, why);
}

// ---------------------------------------------------------------------------------------
// Local publications

void RoomSession::setSourceEnabled(const std::string& source, bool enabled,
                                   const std::string& deviceId,
                                   const std::optional<CameraOptions>& camera, Reply reply) {
  if (!reply) reply = [](bool, engine::Value, std::string) {};
  if (source != "microphone" && source != "camera") {
    return reply(false, {}, "unknown source " + source);
  }
  if (state_ == "disconnected") return reply(false, {}, "the room is not connected");
  auto it = std::find_if(locals_.begin(), locals_.end(),
                         [&](const auto& l) { return l->source == source; });
  if (it == locals_.end()) {
    if (!enabled) return reply(true, false, "");
    auto local = std::make_unique<Local>();
    local->source = source;
    local->deviceId = deviceId;
    if (camera) local->camera = *camera;
    local->camera.capture.deviceId = deviceId;
    std::string why;
    local->track = source == "microphone" ? capture_.openAudio(deviceId, why, options_.audio)
                                          : capture_.openVideo(local->camera.capture, why);
    if (!local->track) return reply(false, {}, why);
    local->cid = local->track->id();
    local->name = source == "microphone" ? options_.audioTrackName : std::string("camera");
    local->waiting.push_back(std::move(reply));
    Local& ref = *local;
    locals_.push_back(std::move(local));
    publish(ref);
    return;
  }
  Local& local = **it;
  if (local.muted == !enabled) return reply(true, enabled, "");
  local.muted = !enabled;
  std::string why;
  if (local.source == "camera") {
    if (enabled && !local.track) {
      // A muted camera holds no capture: it opens again here.
      local.track = capture_.openVideo(local.camera.capture, why);
      if (!local.track) {
        local.muted = true;
        return reply(false, {}, why);
      }
      if (publisher_ && !local.senderId.empty() && !local.paused) {
        publisher_->replaceTrack(local.senderId, local.track, why);
      }
    } else if (!enabled && local.track) {
      if (publisher_ && !local.senderId.empty())
        publisher_->replaceTrack(local.senderId, nullptr, why);
      local.track->stop();
      local.track.reset();
    }
  } else if (local.track) {
    local.track->setEnabled(enabled);
  }
  if (!local.sid.empty()) {
    ::livekit::SignalRequest request;
    request.mutable_mute()->set_sid(local.sid);
    request.mutable_mute()->set_muted(local.muted);
    signal_->send(request);
  }
  emit("localTrackMuted",
       {{"source", local.source}, {"muted", local.muted}, {"localParticipant", localValue()}});
  reply(true, enabled, "");
}

void RoomSession::publish(Local& local) {
  if (local.sid.empty()) {
    // Announced first; the media follows once the server gave the track its sid.
    ::livekit::SignalRequest request;
    auto* add = request.mutable_add_track();
    add->set_cid(local.cid);
    add->set_name(local.name);
    add->set_muted(local.muted);
    if (local.source == "microphone") {
      add->set_type(::livekit::AUDIO);
      add->set_source(::livekit::MICROPHONE);
    } else {
      add->set_type(::livekit::VIDEO);
      add->set_source(::livekit::CAMERA);
      const auto& c = local.camera.capture;
      add->set_width(c.width);
      add->set_height(c.height);
      // webrtcbin sends one encoding: one layer, described as such.
      auto* layer = add->add_layers();
      layer->set_quality(::livekit::HIGH);
      layer->set_width(c.width);
      layer->set_height(c.height);
      layer->set_bitrate(local.camera.maxBitrate);
      auto* codec = add->add_simulcast_codecs();
      codec->set_codec("vp8");
      codec->set_cid(local.cid);
      add->set_backup_codec_policy(::livekit::PREFER_REGRESSION);
    }
    if (!signal_ || !signal_->send(request)) return;
    cancel(local.publishTimer);
    local.publishTimer =
        later(kPublishTimeoutMs, weak_from_this(), [cid = local.cid](RoomSession& s) {
          for (auto& l : s.locals_) {
            if (l->cid != cid) continue;
            l->publishTimer = 0;
            for (auto& r : std::exchange(l->waiting, {})) r(false, {}, "publishing timed out");
          }
        });
    return;
  }
  if (local.published || !publisher_) return;
  std::string why;
  if (local.track || local.source == "camera") {
    auto track = local.track;
    if (!track) {
      // A muted camera is announced muted; its sender starts empty.
      track = capture_.openVideo(local.camera.capture, why);
      if (!track) return;
      local.senderId = publisher_->addTrack(track, {localSid_ + "|" + local.sid}, "VP8", why);
      publisher_->replaceTrack(local.senderId, nullptr, why);
      track->stop();
    } else {
      local.senderId = publisher_->addTrack(track, {localSid_ + "|" + local.sid},
                                            local.source == "camera" ? "VP8" : "", why);
    }
  }
  if (local.senderId.empty()) {
    for (auto& r : std::exchange(local.waiting, {})) r(false, {}, why);
    return;
  }
  local.published = true;
  negotiateSoon();
  emit("localTrackPublished",
       {{"source", local.source}, {"trackSid", local.sid}, {"localParticipant", localValue()}});
  for (auto& r : std::exchange(local.waiting, {})) r(true, !local.muted, "");
}

void RoomSession::onQualityUpdate(const std::string& trackSid, bool anyEnabled) {
  if (!options_.dynacast) return;
  for (auto& local : locals_) {
    if (local->sid != trackSid || local->source != "camera" || local->senderId.empty()) continue;
    if (local->paused == !anyEnabled) continue;
    local->paused = !anyEnabled;
    std::string why;
    publisher_->replaceTrack(local->senderId, local->paused ? nullptr : local->track, why);
    emit("localTrackPaused", {{"trackSid", trackSid}, {"paused", local->paused}});
  }
}

// ---------------------------------------------------------------------------------------
// Data

void RoomSession::publishData(const engine::Bytes& payload, bool reliable, const std::string& topic,
                              const std::vector<std::string>& destinations, Reply reply) {
  auto channel = reliable ? reliable_ : lossy_;
  if (!channel || channel->readyState() != "open") {
    return reply(false, {}, "the data channel is not open");
  }
  ::livekit::DataPacket packet;
  packet.set_kind(reliable ? ::livekit::DataPacket::RELIABLE : ::livekit::DataPacket::LOSSY);
  packet.set_participant_identity(localIdentity_);
  auto* user = packet.mutable_user();
  user->set_payload(payload.data(), payload.size());
  user->set_participant_identity(localIdentity_);
  user->set_participant_sid(localSid_);
  if (!topic.empty()) user->set_topic(topic);
  for (const auto& d : destinations) {
    packet.add_destination_identities(d);
    user->add_destination_identities(d);
  }
  const std::string bytes = packet.SerializeAsString();
  std::string why;
  if (!channel->sendBinary(engine::Bytes(bytes.begin(), bytes.end()), why)) {
    return reply(false, {}, why);
  }
  reply(true, {}, "");
}

void RoomSession::onData(const engine::Value& data) {
  ::livekit::DataPacket packet;
  const bool parsed = data.isBytes()
                          ? packet.ParseFromArray(data.asBytes().data(), int(data.asBytes().size()))
                          : packet.ParseFromString(data.asString());
  if (!parsed) return;
  if (packet.value_case() == ::livekit::DataPacket::kSpeaker) {
    return;  // speakers also come over signalling
  }
  if (packet.value_case() != ::livekit::DataPacket::kUser) return;
  const auto& user = packet.user();
  std::string identity = user.participant_identity().empty() ? packet.participant_identity()
                                                             : user.participant_identity();
  const std::string& payload = user.payload();
  emit("dataReceived",
       {{"identity", identity},
        {"data", engine::Bytes(payload.begin(), payload.end())},
        {"kind", packet.kind() == ::livekit::DataPacket::LOSSY ? "lossy" : "reliable"},
        {"topic", user.has_topic() ? user.topic() : std::string()}});
}

// ---------------------------------------------------------------------------------------
// Remote participants

RoomSession::Remote* RoomSession::remoteBySid(const std::string& sid) {
  for (auto& r : remotes_) {
    if (r->info.sid() == sid) return r.get();
  }
  return nullptr;
}

void RoomSession::onParticipants(const ::livekit::SignalResponse& r) {
  using R = ::livekit::SignalResponse;
  if (r.message_case() == R::kUpdate) {
    for (const auto& info : r.update().participants()) {
      if (info.sid() == localSid_ || info.identity() == localIdentity_) {
        localName_ = info.name();
        localMetadata_ = info.metadata();
        localAttributes_ = {info.attributes().begin(), info.attributes().end()};
        emit("localParticipantUpdated", {{"localParticipant", localValue()}});
        continue;
      }
      updateRemote(info);
    }
  } else if (r.message_case() == R::kSpeakersChanged) {
    engine::ValueList speakers;
    for (const auto& s : r.speakers_changed().speakers()) {
      Remote* remote = remoteBySid(s.sid());
      if (!remote) continue;
      remote->speaking = s.active();
      remote->audioLevel = s.active() ? s.level() : 0;
      if (s.active()) remote->lastSpokeAt = nowMs();
      speakers.push_back(participantValue(*remote));
    }
    if (!speakers.empty()) emit("activeSpeakersChanged", {{"participants", speakers}});
  } else if (r.message_case() == R::kConnectionQuality) {
    for (const auto& q : r.connection_quality().updates()) {
      if (q.participant_sid() == localSid_) {
        localQuality_ = qualityName(q.quality());
        emit("connectionQualityChanged", {{"localParticipant", localValue()}});
      } else if (Remote* remote = remoteBySid(q.participant_sid())) {
        remote->quality = qualityName(q.quality());
        emit("connectionQualityChanged", {{"participant", participantValue(*remote)}});
      }
    }
  }
}

void RoomSession::updateRemote(const ::livekit::ParticipantInfo& info) {
  auto it = std::find_if(remotes_.begin(), remotes_.end(),
                         [&](const auto& r) { return r->info.sid() == info.sid(); });
  if (info.state() == ::livekit::ParticipantInfo::DISCONNECTED) {
    if (it == remotes_.end()) return;
    engine::ValueMap value{{"participant", participantValue(**it)}};
    remotes_.erase(it);
    emit("participantDisconnected", std::move(value));
    return;
  }
  if (it == remotes_.end()) {
    auto remote = std::make_unique<Remote>();
    remote->info = info;
    for (const auto& t : info.tracks()) {
      remote->wanted[t.sid()] = options_.signal.autoSubscribe;
      auto orphan = orphanTracks_.find(t.sid());
      if (orphan != orphanTracks_.end()) {
        remote->tracks[t.sid()] = orphan->second;
        orphanTracks_.erase(orphan);
      }
    }
    Remote& ref = *remote;
    remotes_.push_back(std::move(remote));
    emit("participantConnected", {{"participant", participantValue(ref)}});
    return;
  }
  Remote& remote = **it;
  if (info.version() != 0 && info.version() < remote.info.version()) return;
  std::map<std::string, bool> oldMuted;
  for (const auto& t : remote.info.tracks()) oldMuted[t.sid()] = t.muted();
  const bool renamed = remote.info.name() != info.name();
  const bool newMetadata = remote.info.metadata() != info.metadata();
  remote.info = info;
  for (const auto& t : info.tracks()) {
    if (!remote.wanted.count(t.sid())) remote.wanted[t.sid()] = options_.signal.autoSubscribe;
    auto orphan = orphanTracks_.find(t.sid());
    if (orphan != orphanTracks_.end()) {
      remote.tracks[t.sid()] = orphan->second;
      orphanTracks_.erase(orphan);
    }
    auto old = oldMuted.find(t.sid());
    if (old == oldMuted.end()) {
      emit("trackPublished", {{"trackSid", t.sid()}, {"participant", participantValue(remote)}});
    } else if (old->second != t.muted()) {
      emit(t.muted() ? "trackMuted" : "trackUnmuted",
           {{"trackSid", t.sid()}, {"participant", participantValue(remote)}});
    }
    oldMuted.erase(t.sid());
  }
  for (const auto& [sid, muted] : oldMuted) {
    remote.tracks.erase(sid);
    remote.wanted.erase(sid);
    emit("trackUnpublished", {{"trackSid", sid}, {"participant", participantValue(remote)}});
  }
  emit("participantUpdated", {{"participant", participantValue(remote)}});
  if (renamed) {
    emit("participantNameChanged",
         {{"participant", participantValue(remote)}, {"name", info.name()}});
  }
  if (newMetadata) {
    emit("participantMetadataChanged",
         {{"participant", participantValue(remote)}, {"metadata", info.metadata()}});
  }
}

void RoomSession::onRemoteTrack(const engine::ValueMap& event) {
  if (!subscriber_) return;
  const engine::Value& streams = event.at("streams");
  const std::string trackId = event.at("track")["id"].asString();
  std::string sid;
  for (const auto& s : streams.asList()) {
    sid = trackSidOfStream(s["streamId"].asString());
    if (!sid.empty()) break;
  }
  std::shared_ptr<rtc::MediaTrack> track;
  for (const auto& received : received_) {
    if (received->id() == trackId) track = received;
  }
  if (event.count("mid")) mids_[trackId] = event.at("mid").asString();
  if (!track || sid.empty()) return;
  for (auto& remote : remotes_) {
    for (const auto& t : remote->info.tracks()) {
      if (t.sid() != sid) continue;
      remote->tracks[sid] = track;
      if (remote->wanted[sid]) {
        emit("trackSubscribed", {{"trackSid", sid}, {"participant", participantValue(*remote)}});
      }
      return;
    }
  }
  orphanTracks_[sid] = track;
}

void RoomSession::setSubscribed(const std::string& trackSid, bool subscribed, Reply reply) {
  for (auto& remote : remotes_) {
    for (const auto& t : remote->info.tracks()) {
      if (t.sid() != trackSid) continue;
      if (!remote->info.permission().can_subscribe() && remote->info.has_permission()) {
        return reply(false, {}, "subscription is not allowed");
      }
      remote->wanted[trackSid] = subscribed;
      ::livekit::SignalRequest request;
      request.mutable_subscription()->add_track_sids(trackSid);
      request.mutable_subscription()->set_subscribe(subscribed);
      auto* pt = request.mutable_subscription()->add_participant_tracks();
      pt->set_participant_sid(remote->info.sid());
      pt->add_track_sids(trackSid);
      if (signal_) signal_->send(request);
      if (remote->tracks.count(trackSid)) {
        emit(subscribed ? "trackSubscribed" : "trackUnsubscribed",
             {{"trackSid", trackSid}, {"participant", participantValue(*remote)}});
      }
      return reply(true, {}, "");
    }
  }
  reply(false, {}, "no such track");
}

void RoomSession::setTrackView(const std::string& trackSid, int width, int height, bool visible) {
  if (!options_.signal.adaptiveStream) return;
  ::livekit::SignalRequest request;
  auto* s = request.mutable_track_setting();
  s->add_track_sids(trackSid);
  s->set_disabled(!visible);
  s->set_width(std::max(0, width));
  s->set_height(std::max(0, height));
  s->set_quality(height >= 540   ? ::livekit::HIGH
                 : height >= 270 ? ::livekit::MEDIUM
                                 : ::livekit::LOW);
  if (signal_) signal_->send(request);
}

std::shared_ptr<rtc::MediaTrack> RoomSession::remoteTrack(const std::string& trackSid) const {
  for (const auto& remote : remotes_) {
    auto it = remote->tracks.find(trackSid);
    if (it != remote->tracks.end()) {
      auto wanted = remote->wanted.find(trackSid);
      if (wanted == remote->wanted.end() || wanted->second) return it->second;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Receiver statistics

namespace {

// The inbound-rtp and codec fields a tile's statistics read; a missing one stays null.
constexpr const char* kInboundFields[] = {
    "jitter",        "packetsLost",          "packetsReceived", "framesReceived",
    "framesDecoded", "framesDropped",        "framesPerSecond", "frameWidth",
    "frameHeight",   "decoderImplementation"};
constexpr const char* kCodecFields[] = {"mimeType", "clockRate", "channels", "payloadType"};

// webrtcbin 1.22 leaves its codec reports of received streams empty: the codec of a track
// is the one the answer settled for its media (its first format and that format's rtpmap).
engine::ValueMap negotiatedCodecOf(const std::string& sdp, const std::string& mid) {
  engine::ValueMap out;
  GstSDPMessage* message = webrtc::parseSdp(sdp);
  if (!message) return out;
  const int index = webrtc::mediaIndexForMid(message, mid);
  const GstSDPMedia* media = index < 0 ? nullptr : gst_sdp_message_get_media(message, guint(index));
  if (media && gst_sdp_media_formats_len(media) > 0) {
    const std::string pt = gst_sdp_media_get_format(media, 0);
    out["payloadType"] = std::int64_t(std::atoi(pt.c_str()));
    for (guint i = 0; i < gst_sdp_media_attributes_len(media); ++i) {
      const GstSDPAttribute* a = gst_sdp_media_get_attribute(media, i);
      if (g_strcmp0(a->key, "rtpmap") != 0 || !a->value) continue;
      const std::string value = a->value;  // "96 VP8/90000", "111 opus/48000/2"
      if (value.rfind(pt + " ", 0) != 0) continue;
      gchar** parts = g_strsplit(value.substr(pt.size() + 1).c_str(), "/", 3);
      const guint n = g_strv_length(parts);
      if (n >= 1) out["mimeType"] = std::string(gst_sdp_media_get_media(media)) + "/" + parts[0];
      if (n >= 2) out["clockRate"] = std::int64_t(std::atoll(parts[1]));
      if (n >= 3)
        out["channels"] = std::int64_t(std::atoll(parts[2]));
      else if (g_strcmp0(gst_sdp_media_get_media(media), "audio") == 0)
        out["channels"] = std::int64_t(1);
      g_strfreev(parts);
    }
  }
  gst_sdp_message_free(message);
  return out;
}

}  // namespace

void RoomSession::statsTick() {
  if (!subscriber_ || state_ != "connected") return;
  // Subscribed tracks in the order the transport received them, per kind: webrtcbin's
  // inbound-rtp reports come in that order too.
  std::vector<std::tuple<std::string, std::string, std::string>> order;  // kind, sid, mid
  for (const auto& received : received_) {
    for (const auto& remote : remotes_) {
      for (const auto& [sid, track] : remote->tracks) {
        auto wanted = remote->wanted.find(sid);
        if (track == received && (wanted == remote->wanted.end() || wanted->second)) {
          order.emplace_back(rtc::trackKindName(track->kind()), sid, mids_[track->id()]);
        }
      }
    }
  }
  if (order.empty()) return;
  Weak weak = weak_from_this();
  auto pc = subscriber_;
  pc->getStats([weak, pc, order](bool ok, engine::Value reports, std::string) {
    auto self = weak.lock();
    if (!self || !ok || pc != self->subscriber_) return;
    std::map<std::string, const engine::Value*> byId;
    std::map<std::string, std::vector<const engine::Value*>> inbound;
    for (const auto& r : reports.asList()) {
      byId[r["id"].asString()] = &r;
      if (r["type"].asString() == "inbound-rtp") inbound[r["kind"].asString()].push_back(&r);
    }
    std::map<std::string, std::size_t> next;
    const std::int64_t now = g_get_monotonic_time();
    const std::string answer = pc->localDescription()["sdp"].asString();
    for (const auto& [kind, sid, mid] : order) {
      auto& list = inbound[kind];
      const std::size_t n = next[kind]++;
      if (n >= list.size()) continue;
      const engine::Value& in = *list[n];
      engine::ValueMap stats;
      for (const char* f : kInboundFields) stats[f] = in.has(f) ? in[f] : engine::Value();
      auto codec = byId.find(in["codecId"].asString());
      const engine::ValueMap negotiated = negotiatedCodecOf(answer, mid);
      for (const char* f : kCodecFields) {
        if (codec != byId.end() && codec->second->has(f)) {
          stats[f] = (*codec->second)[f];
        } else {
          auto n = negotiated.find(f);
          stats[f] = n == negotiated.end() ? engine::Value() : n->second;
        }
      }
      const std::int64_t bytes = in["bytesReceived"].asInt(0);
      double bitrate = 0;
      auto last = self->lastBytes_.find(sid);
      if (last != self->lastBytes_.end() && now > last->second.second) {
        bitrate = double(bytes - last->second.first) * 8.0 * 1000.0 /
                  double(now - last->second.second);  // kbit/s over microseconds
      }
      self->lastBytes_[sid] = {bytes, now};
      self->emit(
          "trackStats",
          {{"trackSid", sid}, {"kind", kind}, {"bitrate", bitrate}, {"stats", std::move(stats)}});
    }
  });
}

// ---------------------------------------------------------------------------------------
// Snapshots

engine::ValueMap RoomSession::participantValue(const Remote& remote) const {
  engine::ValueMap value = participantInfoValue(remote.info, nowMs(), [&](const std::string& sid) {
    auto wanted = remote.wanted.find(sid);
    return remote.tracks.count(sid) && (wanted == remote.wanted.end() || wanted->second);
  });
  value["isSpeaking"] = remote.speaking;
  value["audioLevel"] = remote.audioLevel;
  value["lastSpokeAt"] = remote.lastSpokeAt;
  value["connectionQuality"] = remote.quality;
  return value;
}

engine::ValueMap RoomSession::localValue() const {
  engine::ValueMap attributes;
  for (const auto& [k, v] : localAttributes_) attributes[k] = v;
  engine::ValueList publications;
  for (const auto& l : locals_) {
    if (l->sid.empty()) continue;
    publications.push_back(engine::ValueMap{{"sid", l->sid},
                                            {"name", l->name},
                                            {"kind", l->source == "microphone" ? "audio" : "video"},
                                            {"source", l->source},
                                            {"muted", l->muted},
                                            {"subscriptionAllowed", true},
                                            {"subscribed", true},
                                            {"trackSid", l->sid}});
  }
  return {{"sid", localSid_},
          {"identity", localIdentity_},
          {"name", localName_},
          {"metadata", localMetadata_},
          {"attributes", attributes},
          {"connectionQuality", localQuality_},
          {"publications", publications}};
}

engine::ValueList RoomSession::remoteValues() const {
  engine::ValueList out;
  for (const auto& r : remotes_) out.push_back(participantValue(*r));
  return out;
}

engine::ValueMap RoomSession::snapshot() const {
  return {{"roomId", id_},
          {"sid", roomSid_},
          {"name", roomName_},
          {"metadata", roomMetadata_},
          {"isRecording", recording_},
          {"connectionState", state_},
          {"localParticipant", localValue()},
          {"remoteParticipants", remoteValues()}};
}

}  // namespace plugins::livekit
