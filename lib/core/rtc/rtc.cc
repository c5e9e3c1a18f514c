#include "core/rtc/rtc.h"

#include <atomic>
#include <map>

#include "core/async/main_context.h"
#include "core/channels/event_router.h"
#include "core/channels/platform_channel.h"
#include "core/config/settings.h"
#include "core/state/listener_list.h"

namespace core::rtc {

namespace {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

constexpr char kOnEvent[] = "onEvent";
constexpr char kDeviceChange[] = "deviceChange";

// Events of the engine, for the connection or channel they name; a channel's own events go
// to the channel only, and events naming neither go to the listeners of the empty id.
// Never destroyed: connections held by other statics forget their ids at exit, after a
// static router would be gone.
EventRouter& router() {
  static EventRouter* router = new EventRouter(kWebRtcChannel, kOnEvent, [](const Value& e) {
    if (e["event"].asString() == kDeviceChange) return std::vector<std::string>{kDeviceChange};
    std::vector<std::string> keys;
    if (e.has("dataChannelId")) keys.push_back(e["dataChannelId"].asString());
    if (!e.has("dataChannelId") || e["event"].asString() == "dataChannel") {
      keys.push_back(e["peerConnectionId"].asString());
    }
    return keys;
  });
  return *router;
}

Task<Value> call(std::string method, ValueMap args = {}) {
  return invokePlatform(kWebRtcChannel, std::move(method), Value(std::move(args)));
}

std::shared_ptr<MediaStreamTrack> trackFrom(const Value& v) {
  return std::make_shared<MediaStreamTrack>(v["id"].asString(), v["kind"].asString(),
                                            v["label"].asString(), v["enabled"].asBool(true));
}

std::shared_ptr<DataChannel> channelFrom(const Value& v) {
  return std::make_shared<DataChannel>(v["dataChannelId"].asString(), v["label"].asString(),
                                       static_cast<int>(v["id"].asInt(-1)),
                                       v["readyState"].asString());
}

ValueList addressList(const std::string& commaSeparated) {
  ValueList out;
  std::string item;
  for (char c : commaSeparated + ",") {
    if (c != ',') {
      if (c != ' ') item += c;
      continue;
    }
    if (!item.empty()) out.push_back(item);
    item.clear();
  }
  return out;
}

}  // namespace

Value SessionDescription::toValue() const { return ValueMap{{"sdp", sdp}, {"type", type}}; }

SessionDescription SessionDescription::fromValue(const Value& value) {
  return {value["sdp"].asString(), value["type"].asString()};
}

Value IceCandidate::toValue() const {
  ValueMap m{{"candidate", candidate}, {"sdpMid", sdpMid}};
  if (sdpMLineIndex >= 0) m["sdpMLineIndex"] = sdpMLineIndex;
  return m;
}

Task<void> configureEngine(std::string channel) {
  const Settings& s = settings();
  ValueMap args{{"mediaCaptureSource", s.mediaCaptureSource},
                {"audioOutput", s.audioOutput},
                {"iceLocalAddresses", addressList(s.iceLocalAddresses)}};
  co_await invokePlatform(std::move(channel), "configure", Value(std::move(args)));
}

// ---------------------------------------------------------------------------------------

Task<void> MediaStreamTrack::setEnabled(bool enabled) {
  ValueMap args{{"trackId", id_}, {"enabled", enabled}};
  co_await call("mediaStreamTrackSetEnabled", std::move(args));
  enabled_ = enabled;
}

Task<void> MediaStreamTrack::stop() {
  ValueMap args{{"trackId", id_}};
  co_await call("trackStop", std::move(args));
}

Task<bool> MediaStreamTrack::switchCamera() {
  ValueMap args{{"trackId", id_}};
  Value switched = co_await call("mediaStreamTrackSwitchCamera", std::move(args));
  co_return switched.asBool(false);
}

std::vector<std::shared_ptr<MediaStreamTrack>> MediaStream::tracksOf(const std::string& kind) const {
  std::vector<std::shared_ptr<MediaStreamTrack>> out;
  for (const auto& t : tracks_) {
    if (t->kind() == kind) out.push_back(t);
  }
  return out;
}

Task<void> MediaStream::dispose() {
  ValueMap args{{"streamId", id_}};
  co_await call("streamDispose", std::move(args));
}

namespace {

Task<std::shared_ptr<MediaStream>> openStream(std::string method, Value constraints) {
  ValueMap args{{"constraints", std::move(constraints)}};
  Value stream = co_await call(std::move(method), std::move(args));
  std::vector<std::shared_ptr<MediaStreamTrack>> tracks;
  for (const Value& t : stream["tracks"].asList()) tracks.push_back(trackFrom(t));
  co_return std::make_shared<MediaStream>(stream["streamId"].asString(), std::move(tracks));
}

}  // namespace

Task<std::shared_ptr<MediaStream>> getUserMedia(Value constraints) {
  return openStream("getUserMedia", std::move(constraints));
}

Task<std::shared_ptr<MediaStream>> getDisplayMedia(Value constraints) {
  return openStream("getDisplayMedia", std::move(constraints));
}

Subscription onEngineEvent(std::function<void(const Value&)> listener) {
  // Such events carry no id: the router hands them to the listeners of the empty id.
  return router().listen("", std::move(listener));
}

Task<void> RtpSender::replaceTrack(std::shared_ptr<MediaStreamTrack> track) {
  ValueMap args{{"peerConnectionId", peerConnectionId_},
                                 {"senderId", senderId_},
                                 {"trackId", track ? Value(track->id()) : Value()}};
  co_await call("replaceTrack", std::move(args));
  track_ = std::move(track);
}

// ---------------------------------------------------------------------------------------

Task<void> DataChannel::send(std::string text) {
  ValueMap args{{"dataChannelId", id_}, {"type", "text"}, {"data", std::move(text)}};
  co_await call("dataChannelSend", std::move(args));
}

Task<void> DataChannel::send(engine::Bytes data) {
  ValueMap args{{"dataChannelId", id_}, {"type", "binary"}, {"data", std::move(data)}};
  co_await call("dataChannelSend", std::move(args));
}

Task<std::int64_t> DataChannel::bufferedAmount() {
  ValueMap args{{"dataChannelId", id_}};
  Value amount = co_await call("dataChannelGetBufferedAmount", std::move(args));
  co_return amount.asInt(0);
}

Task<void> DataChannel::setBufferedAmountLowThreshold(std::int64_t threshold) {
  ValueMap args{{"dataChannelId", id_}, {"threshold", threshold}};
  co_await call("dataChannelSetBufferedAmountLowThreshold", std::move(args));
}

Task<void> DataChannel::close() {
  ValueMap args{{"dataChannelId", id_}};
  co_await call("dataChannelClose", std::move(args));
}

// Credits dropped together go back in one call: a writer frees one per chunk.
struct DataChannel::Releases {
  std::string channelId;
  std::atomic<std::int64_t> pending{0};
};

class ReceiveCredit {
 public:
  ReceiveCredit(std::shared_ptr<DataChannel::Releases> releases, std::int64_t bytes)
      : releases_(std::move(releases)), bytes_(bytes) {}
  ~ReceiveCredit() {
    if (releases_->pending.fetch_add(bytes_, std::memory_order_acq_rel) != 0) return;
    postToMain([releases = releases_] {
      const std::int64_t bytes = releases->pending.exchange(0, std::memory_order_acq_rel);
      if (bytes > 0) giveBack(releases->channelId, bytes).detach();
    });
  }
  ReceiveCredit(const ReceiveCredit&) = delete;
  ReceiveCredit& operator=(const ReceiveCredit&) = delete;

 private:
  // The channel may be gone meanwhile: then there is nothing to give back to.
  static Task<void> giveBack(std::string channelId, std::int64_t bytes) {
    try {
      ValueMap args{{"dataChannelId", std::move(channelId)}, {"bytes", bytes}};
      co_await call("dataChannelRelease", std::move(args));
    } catch (const PlatformError&) {
    }
  }

  std::shared_ptr<DataChannel::Releases> releases_;
  std::int64_t bytes_;
};

namespace {

Task<void> setWindowOf(std::string channelId, std::int64_t bytes) {
  ValueMap args{{"dataChannelId", std::move(channelId)}, {"bytes", bytes}};
  co_await call("dataChannelSetReceiveWindow", std::move(args));
}

// The engine, or the channel in it, may be gone already.
Task<void> dropWindowOf(std::string channelId) {
  try {
    auto dropping = setWindowOf(std::move(channelId), 0);
    co_await std::move(dropping);
  } catch (const PlatformError&) {
  }
}

}  // namespace

DataChannel::~DataChannel() {
  // Nobody would release what arrives for a channel no object listens to any more.
  if (windowed_) dropWindowOf(id_).detach();
}

Task<void> DataChannel::setReceiveWindow(std::int64_t bytes) {
  // Credits come with the messages only to a listener of them.
  ensureMessageRoute();
  windowed_ = bytes > 0;
  return setWindowOf(id_, bytes);
}

Subscription DataChannel::onState(std::function<void(const std::string&)> listener) {
  return router().listen(id_, [listener = std::move(listener)](const Value& e) {
    if (e["event"].asString() == "dataChannelState") listener(e["state"].asString());
  });
}

Subscription DataChannel::onMessage(std::function<void(const DataChannelMessage&)> listener) {
  ensureMessageRoute();
  return messageListeners_->add(std::move(listener));
}

void DataChannel::ensureMessageRoute() {
  if (!messageListeners_) {
    messageListeners_ = std::make_shared<detail::ListenerList<DataChannelMessage>>();
    releases_ = std::make_shared<Releases>();
    releases_->channelId = id_;
    // One message for all listeners, so that its credit goes back once all are done.
    messageRoute_ =
        router().listen(id_, [listeners = messageListeners_, releases = releases_](const Value& e) {
          if (e["event"].asString() != "dataChannelMessage") return;
          auto m = std::make_shared<DataChannelMessage>();
          m->binary = e["binary"].asBool(false);
          if (m->binary) {
            m->data = e["data"].asBytes();
          } else {
            m->text = e["data"].asString();
          }
          if (const std::int64_t credit = e["credit"].asInt(0); credit > 0) {
            m->credit = std::make_shared<ReceiveCredit>(releases, credit);
          }
          listeners->notify(std::move(m));
        });
  }
}

Subscription DataChannel::onBufferedAmountLow(std::function<void()> listener) {
  return router().listen(id_, [listener = std::move(listener)](const Value& e) {
    if (e["event"].asString() == "bufferedAmountLow") listener();
  });
}

// ---------------------------------------------------------------------------------------

Task<std::shared_ptr<PeerConnection>> PeerConnection::create(Value configuration,
                                                             Value constraints) {
  ValueMap args{{"configuration", std::move(configuration)},
                                                      {"constraints", std::move(constraints)}};
  Value made = co_await call("createPeerConnection", std::move(args));
  co_return std::make_shared<PeerConnection>(made["peerConnectionId"].asString());
}

PeerConnection::~PeerConnection() {
  if (!closed_) call("close", {{"peerConnectionId", id_}}).detach();
  router().forget(id_);
}

Task<SessionDescription> PeerConnection::createOffer(Value constraints) {
  ValueMap args{{"peerConnectionId", id_}, {"constraints", std::move(constraints)}};
  Value d = co_await call("createOffer", std::move(args));
  co_return SessionDescription::fromValue(d);
}

Task<SessionDescription> PeerConnection::createAnswer(Value constraints) {
  ValueMap args{{"peerConnectionId", id_}, {"constraints", std::move(constraints)}};
  Value d = co_await call("createAnswer", std::move(args));
  co_return SessionDescription::fromValue(d);
}

Task<void> PeerConnection::setLocalDescription(SessionDescription description) {
  ValueMap args{{"peerConnectionId", id_}, {"description", description.toValue()}};
  co_await call("setLocalDescription", std::move(args));
}

Task<void> PeerConnection::setRemoteDescription(SessionDescription description) {
  ValueMap args{{"peerConnectionId", id_}, {"description", description.toValue()}};
  co_await call("setRemoteDescription", std::move(args));
}

Task<void> PeerConnection::addCandidate(IceCandidate candidate) {
  ValueMap args{{"peerConnectionId", id_}, {"candidate", candidate.toValue()}};
  co_await call("addCandidate", std::move(args));
}

Task<std::shared_ptr<RtpSender>> PeerConnection::addTrack(std::shared_ptr<MediaStreamTrack> track,
                                                          std::shared_ptr<MediaStream> stream) {
  ValueList streams;
  if (stream) streams.push_back(stream->id());
  ValueMap args{{"peerConnectionId", id_},
                                            {"trackId", track->id()},
                                            {"streamIds", std::move(streams)}};
  Value sender = co_await call("addTrack", std::move(args));
  co_return std::make_shared<RtpSender>(id_, sender["senderId"].asString(), std::move(track));
}

Task<std::shared_ptr<DataChannel>> PeerConnection::createDataChannel(std::string label,
                                                                     Value options) {
  ValueMap args{{"peerConnectionId", id_},
                                                   {"label", std::move(label)},
                                                   {"options", std::move(options)}};
  Value made = co_await call("createDataChannel", std::move(args));
  auto channel = channelFrom(made);
  DataChannel* raw = channel.get();
  channel->stateKeeper_ = channel->onState([raw](const std::string& s) { raw->state_ = s; });
  co_return channel;
}

Task<ValueList> PeerConnection::getStats() {
  ValueMap args{{"peerConnectionId", id_}};
  Value reports = co_await call("getStats", std::move(args));
  if (!reports.isList()) co_return ValueList{};
  // The answer is this frame's own: its list is handed on, not copied report by report.
  co_return std::move(const_cast<ValueList&>(reports.asList()));
}

Task<void> PeerConnection::restartIce() {
  ValueMap args{{"peerConnectionId", id_}};
  co_await call("restartIce", std::move(args));
}

Task<void> PeerConnection::close() {
  closed_ = true;
  ValueMap args{{"peerConnectionId", id_}};
  co_await call("close", std::move(args));
}

Subscription PeerConnection::onIceCandidate(std::function<void(const IceCandidate&)> listener) {
  return router().listen(id_, [listener = std::move(listener)](const Value& e) {
    if (e["event"].asString() != "iceCandidate") return;
    const Value& c = e["candidate"];
    listener({c["candidate"].asString(), c["sdpMid"].asString(),
              static_cast<int>(c["sdpMLineIndex"].asInt(-1))});
  });
}

Subscription PeerConnection::onState(std::string kind,
                                     std::function<void(const std::string&)> listener) {
  return router().listen(
      id_, [kind = std::move(kind), listener = std::move(listener)](const Value& e) {
        if (e["event"].asString() == kind) listener(e["state"].asString());
      });
}

Subscription PeerConnection::onTrack(std::function<void(const TrackEvent&)> listener) {
  return router().listen(id_, [listener = std::move(listener)](const Value& e) {
    if (e["event"].asString() != "track") return;
    TrackEvent t{trackFrom(e["track"]), {}, e["mid"].asString()};
    for (const Value& s : e["streams"].asList()) t.streamIds.push_back(s["streamId"].asString());
    listener(t);
  });
}

Subscription PeerConnection::onDataChannel(
    std::function<void(std::shared_ptr<DataChannel>)> listener) {
  return router().listen(id_, [listener = std::move(listener)](const Value& e) {
    if (e["event"].asString() != "dataChannel") return;
    auto channel = channelFrom(e);
    DataChannel* raw = channel.get();
    channel->stateKeeper_ = channel->onState([raw](const std::string& s) { raw->state_ = s; });
    listener(channel);
  });
}

Subscription PeerConnection::onRenegotiationNeeded(std::function<void()> listener) {
  return router().listen(id_, [listener = std::move(listener)](const Value& e) {
    if (e["event"].asString() == "renegotiationNeeded") listener();
  });
}

// ---------------------------------------------------------------------------------------

VideoRenderer::~VideoRenderer() {
  if (textureId_ >= 0) call("videoRendererDispose", {{"textureId", textureId_}}).detach();
}

Task<void> VideoRenderer::initialize() {
  if (textureId_ >= 0) co_return;
  Value made = co_await call("createVideoRenderer");
  textureId_ = made["textureId"].asInt(-1);
}

Task<void> VideoRenderer::setSource(std::shared_ptr<MediaStreamTrack> track) {
  ValueMap args{{"textureId", textureId_}, {"trackId", track ? Value(track->id()) : Value()}};
  co_await call("videoRendererSetSource", std::move(args));
}

Task<void> VideoRenderer::setSize(int width, int height, bool cover) {
  ValueMap args{{"textureId", textureId_},
                                         {"width", width},
                                         {"height", height},
                                         {"fit", cover ? "cover" : "contain"}};
  co_await call("videoRendererSetSize", std::move(args));
}

Task<void> VideoRenderer::dispose() {
  const std::int64_t id = textureId_;
  textureId_ = -1;
  ValueMap args{{"textureId", id}};
  if (id >= 0) co_await call("videoRendererDispose", std::move(args));
}

namespace {

std::vector<MediaDeviceInfo> devicesFrom(const Value& list) {
  std::vector<MediaDeviceInfo> out;
  for (const Value& d : list.asList()) {
    out.push_back({d["deviceId"].asString(), d["label"].asString(), d["kind"].asString()});
  }
  return out;
}

}  // namespace

Task<std::vector<MediaDeviceInfo>> enumerateDevices() {
  ValueMap none;
  Value list = co_await call("enumerateDevices", std::move(none));
  co_return devicesFrom(list);
}

Subscription onDeviceChange(std::function<void(const std::vector<MediaDeviceInfo>&)> listener) {
  return router().listen(kDeviceChange, [listener = std::move(listener)](const Value& e) {
    listener(devicesFrom(e["devices"]));
  });
}

}  // namespace core::rtc
