/*
 * Drives one webrtcbin inside a pipeline of its own and turns its signals into events for the
 * application. Calls come in on the main loop; webrtcbin's signals and promise answers arrive on
 * other threads and are posted to that loop, holding the connection only weakly in the posted
 * work. A local track gets an encoder bin at addTrack, but the bin joins webrtcbin only when an
 * offer is made or a remote offer is applied. Incoming pads are decoded into remote tracks, and
 * data channels are wrapped in objects whose messages are counted by a shared receive gate.
 */
#include "plugins/webrtc/peer_connection.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#define GST_USE_UNSTABLE_API
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <utility>

#include "plugins/rtc/playback.h"
#include "plugins/webrtc/sdp_util.h"
#include "plugins/webrtc/secret_log.h"
#include "plugins/webrtc/stats.h"

namespace plugins::webrtc {

namespace {

// These are the numbers our own offers propose. They lie in RTP's dynamic range (96 to 127) and
// must differ from each other, because bundled media share one transport and the number tells the
// codecs apart. Once a description is negotiated, linkSenders() and adoptRemotePayloadTypes() may
// replace them on a sender.
constexpr int kVp8PayloadType = 96;
constexpr int kH264PayloadType = 102;
constexpr int kOpusPayloadType = 111;

// Encoders tuned for calls: no look-ahead, a key frame every second at most.
constexpr const char* kVp8Encoder =
    "vp8enc deadline=1 cpu-used=8 end-usage=cbr target-bitrate=800000 keyframe-max-dist=30 "
    "lag-in-frames=0 error-resilient=partitions threads=2 ! rtpvp8pay name=pay picture-id-mode=2";
// The units differ between the encoders: x264enc counts kilobits, so 800 here equals the 800000
// bits a second given to vp8enc. With config-interval=-1 the parameter sets go out with every IDR
// frame, so a receiver that joins late can start decoding at the next one.
constexpr const char* kH264Encoder =
    "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=30 bitrate=800 threads=2 "
    "! video/x-h264,profile=constrained-baseline ! h264parse "
    "! rtph264pay name=pay config-interval=-1 aggregate-mode=zero-latency";
// At 32000 bits a second a 20 ms frame averages 640 bits, which is 80 bytes of Opus in each
// packet.
constexpr const char* kOpusEncoder =
    "audioconvert ! audioresample ! opusenc bitrate=32000 frame-size=20 ! rtpopuspay name=pay";

// Ties together what must agree for one codec: its SDP name, its media kind, its RTP clock and the
// encoder chain. Each encoder chain ends in a payloader named "pay", which addTrack() looks up by
// that name and whose "pt" property it appends to the text, so the payloader has to stay last.
struct Codec {
  const char* encodingName;
  const char* media;
  int clockRate;
  int payloadType;
  const char* encoder;
};
constexpr Codec kVp8{"VP8", "video", 90000, kVp8PayloadType, kVp8Encoder};
constexpr Codec kH264{"H264", "video", 90000, kH264PayloadType, kH264Encoder};
constexpr Codec kOpus{"OPUS", "audio", 48000, kOpusPayloadType, kOpusEncoder};

// Describes one RTP stream for webrtcbin and the senders' caps filters; the caller owns the
// result. For kVp8 and 96 the caps read media=video, encoding-name=VP8, clock-rate=90000,
// payload=96. A negative payload type leaves the payload field out, so the caps then match any
// number.
GstCaps* rtpCaps(const Codec& codec, int payloadType) {
  GstCaps* caps = gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, codec.media,
                                      "encoding-name", G_TYPE_STRING, codec.encodingName,
                                      "clock-rate", G_TYPE_INT, codec.clockRate, nullptr);
  if (payloadType >= 0) gst_caps_set_simple(caps, "payload", G_TYPE_INT, payloadType, nullptr);
  if (std::strcmp(codec.encodingName, "H264") == 0) {
    // Both of these extra fields are strings, not integers, since GStreamer carries SDP format
    // parameters as text and caps with another field type would not intersect.
    gst_caps_set_simple(caps, "packetization-mode", G_TYPE_STRING, "1", nullptr);
  }
  // Opus is always "opus/48000/2" in SDP; without the channels browsers refuse the audio.
  if (std::strcmp(codec.encodingName, "OPUS") == 0) {
    gst_caps_set_simple(caps, "encoding-params", G_TYPE_STRING, "2", nullptr);
  }
  return caps;
}

// Reads an enum property and returns GStreamer's short name for its value, such as "connected".
// Gives an empty string when the object lacks the property, when it is not an enum, or when the
// value has no name. The enum entry belongs to its class, so nothing is freed.
std::string enumNick(GObject* object, const char* property) {
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), property);
  if (!spec || !G_IS_PARAM_SPEC_ENUM(spec)) return "";
  gint value = 0;
  g_object_get(object, property, &value, nullptr);
  GEnumValue* e = g_enum_get_value(G_PARAM_SPEC_ENUM(spec)->enum_class, value);
  return e ? e->value_nick : "";
}

std::string uuid() {
  gchar* text = g_uuid_string_random();
  std::string out = text;
  g_free(text);
  return out;
}

std::string descriptionText(GstWebRTCSessionDescription* description) {
  if (!description || !description->sdp) return "";
  gchar* text = gst_sdp_message_as_text(description->sdp);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// A missing description becomes a null value, not an empty map; describe() depends on that to
// report "no description".
engine::Value descriptionValue(GstWebRTCSessionDescription* description) {
  if (!description) return {};
  return engine::ValueMap{{"sdp", descriptionText(description)},
                          {"type", std::string(gst_webrtc_sdp_type_to_string(description->type))}};
}

// Leaves `type` untouched when the text is unknown, so the caller must not read it after a false
// return.
bool sdpType(const std::string& text, GstWebRTCSDPType& type) {
  if (text == "offer") type = GST_WEBRTC_SDP_TYPE_OFFER;
  else if (text == "answer") type = GST_WEBRTC_SDP_TYPE_ANSWER;
  else if (text == "pranswer") type = GST_WEBRTC_SDP_TYPE_PRANSWER;
  else if (text == "rollback") type = GST_WEBRTC_SDP_TYPE_ROLLBACK;
  else return false;
  return true;
}

// An empty result means success. A promise can also end interrupted or expired, without any reply
// to read, so the result is checked before the reply is touched. The GError fetched from the
// structure is a copy and is freed here after its text was taken.
std::string errorOfReply(GstPromise* promise, GstPromiseResult result) {
  if (result != GST_PROMISE_RESULT_REPLIED) return "the engine did not answer";
  const GstStructure* reply = gst_promise_get_reply(promise);
  if (reply && gst_structure_has_field(reply, "error")) {
    GError* error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    std::string text = error && error->message ? error->message : "failed";
    g_clear_error(&error);
    return text;
  }
  return "";
}

// A promise whose answer runs `done` on the main loop. webrtcbin keeps a hold of its own on
// what it is given, so the caller lets go of this one once it has handed it over.
struct PromiseJob {
  std::function<void(GstPromise*)> onReply;  // webrtcbin's thread
};

// The job lives exactly as long as the promise: GStreamer calls the second function when the
// promise is freed, and that deletes the job with everything the callback captured. The callback
// runs when the promise is resolved, so gst_promise_wait() inside it returns at once and does not
// block webrtcbin's thread.
GstPromise* promiseFor(std::function<void(GstPromise*)> onReply) {
  auto* job = new PromiseJob{std::move(onReply)};
  return gst_promise_new_with_change_func(
      [](GstPromise* promise, gpointer data) { static_cast<PromiseJob*>(data)->onReply(promise); },
      job, [](gpointer data) { delete static_cast<PromiseJob*>(data); });
}

}  // namespace

// ---------------------------------------------------------------------------------------

IceServers parseIceServers(const engine::Value& configuration) {
  // Collects the servers in the form webrtcbin takes them. Each entry may give its addresses as a
  // single string or as a list, under "urls" or the older "url"; "urls" is preferred when present.
  // Entries that parseIceUrl() refuses are skipped without failing the rest, so a configuration
  // with no usable server yields an empty result.
  IceServers out;
  for (const engine::Value& server : configuration["iceServers"].asList()) {
    std::vector<std::string> urls;
    const engine::Value& list = server.has("urls") ? server["urls"] : server["url"];
    if (list.isString()) urls.push_back(list.asString());
    for (const engine::Value& u : list.asList()) {
      if (u.isString()) urls.push_back(u.asString());
    }
    for (const std::string& url : urls) {
      IceUrl parsed;
      if (!parseIceUrl(url, parsed)) continue;
      if (!parsed.turn) {
        if (out.stunUri.empty()) out.stunUri = "stun://" + parsed.hostPort;
        continue;
      }
      // The TURN URI built next contains the credential, and build() passes it on to webrtcbin, so
      // the secret is registered for hiding before any such text exists.
      hideInLogs(server["credential"].asString());
      out.turnUris.push_back(turnUri(parsed, server["username"].asString(),
                                     server["credential"].asString()));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------

struct PeerConnection::Sender {
  // The appsrc as the track's sink sees it; the sink may run after the sender is gone.
  struct Feed {
    // The feed is shared between the sender and the function it gives to the track, and it owns
    // references to the appsrc and the caps. A frame delivered while the sender is being destroyed
    // therefore still finds a valid element.
    GstElement* appsrc = nullptr;
    std::mutex mutex;
    GstCaps* caps = nullptr;
    ~Feed() {
      if (caps) gst_caps_unref(caps);
      if (appsrc) gst_object_unref(appsrc);
    }
    void push(GstBuffer* buffer, GstCaps* bufferCaps) {
      {
        std::lock_guard lock(mutex);
        // The caps are set only when they differ from the last ones and before the buffer is
        // pushed, so the appsrc announces a changed format ahead of the first buffer that uses it.
        // The mutex guards this remembered value against pushes from different threads.
        if (bufferCaps && (!caps || !gst_caps_is_equal(caps, bufferCaps))) {
          gst_caps_replace(&caps, bufferCaps);
          gst_app_src_set_caps(GST_APP_SRC(appsrc), bufferCaps);
        }
      }
      GstBuffer* copy = gst_buffer_copy(buffer);  // shares the memory; timed by the appsrc
      // The original times belong to the pipeline that captured the frame and mean nothing against
      // this pipeline's clock. Cleared, they are filled in by the appsrc, which addTrack() creates
      // with do-timestamp=true. Only the copy is changed, because other sinks of the track may
      // share the buffer.
      GST_BUFFER_PTS(copy) = GST_CLOCK_TIME_NONE;
      GST_BUFFER_DTS(copy) = GST_CLOCK_TIME_NONE;
      // The push takes over the reference to the copy, so it is not released here.
      gst_app_src_push_buffer(GST_APP_SRC(appsrc), copy);
    }
  };

  std::string id;
  rtc::TrackKind kind;
  const Codec* codec = nullptr;
  std::vector<std::string> streamIds;
  GstElement* bin = nullptr;   // ours until linked, then also the pipeline's
  GstElement* payloader = nullptr;
  GstElement* rtpFilter = nullptr;
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  std::shared_ptr<Feed> feed = std::make_shared<Feed>();
  std::shared_ptr<rtc::MediaTrack> track;
  int sinkToken = 0;
  // Linked to webrtcbin at the next offer, or when a remote offer gives it a media line.
  bool linked = false;

  // Moves the sender to another track, or to none with null. The old sink is removed first, so two
  // tracks cannot feed the same encoder. The new sink is added only when the sender is linked;
  // before that the track is merely remembered, and linkSenders() calls this again with the same
  // track once the bin runs. A token of 0 stands for no sink.
  void attach(std::shared_ptr<rtc::MediaTrack> next) {
    if (track && sinkToken) track->removeSink(sinkToken);
    track = std::move(next);
    sinkToken = 0;
    if (track && linked) {
      std::shared_ptr<Feed> f = feed;
      sinkToken = track->addSink([f](GstBuffer* b, GstCaps* c) { f->push(b, c); });
    }
  }
  ~Sender() {
    // Stopping the feed comes before the references go, so that the track no longer holds a sink
    // for a sender that is gone.
    attach(nullptr);
    if (bin) gst_object_unref(bin);
    if (payloader) gst_object_unref(payloader);
    if (rtpFilter) gst_object_unref(rtpFilter);
    if (transceiver) gst_object_unref(transceiver);
  }
};

PeerConnection::PeerConnection(std::string id, EventSink events, TrackSink tracks,
                               ChannelSink channels)
    : id_(std::move(id)),
      events_(std::move(events)),
      trackSink_(std::move(tracks)),
      channelSink_(std::move(channels)) {}

PeerConnection::~PeerConnection() { close(); }

std::shared_ptr<PeerConnection> PeerConnection::create(std::string id,
                                                       const engine::Value& configuration,
                                                       const EngineSettings& settings,
                                                       EventSink events, TrackSink tracks,
                                                       ChannelSink channels, std::string& why) {
  // The shared pointer has to exist before build() runs, because build() takes weak_from_this()
  // for the signal handlers, and without an owner that reference would be empty. If build() fails,
  // dropping the pointer runs close() through the destructor, which takes down whatever was
  // already made.
  std::shared_ptr<PeerConnection> pc(new PeerConnection(std::move(id), std::move(events),
                                                        std::move(tracks), std::move(channels)));
  if (!pc->build(configuration, settings, why)) return nullptr;
  return pc;
}

bool PeerConnection::build(const engine::Value& configuration, const EngineSettings& settings,
                           std::string& why) {
  settings_ = settings;
  webrtcbin_ = gst_element_factory_make("webrtcbin", nullptr);
  if (!webrtcbin_) {
    why = "webrtcbin is not installed";
    return false;
  }
  pipeline_ = gst_pipeline_new(nullptr);
  // The pipeline starts with a floating reference, which becomes ours here. webrtcbin is treated
  // differently: the pipeline takes over its reference in gst_bin_add(), so webrtcbin_ is a
  // borrowed pointer that is valid only while pipeline_ is held. close() therefore clears both
  // together.
  gst_object_ref_sink(pipeline_);
  rtc::watchPipeline(pipeline_);
  receiveGate_->watch(pipeline_);
  gst_bin_add(GST_BIN(pipeline_), webrtcbin_);

  const std::string bundle = configuration["bundlePolicy"].asString();
  // Any text other than "balanced" or "max-compat", an absent setting included, selects
  // max-bundle, where all media and data share one transport.
  g_object_set(webrtcbin_, "bundle-policy",
               bundle == "balanced"       ? GST_WEBRTC_BUNDLE_POLICY_BALANCED
               : bundle == "max-compat" ? GST_WEBRTC_BUNDLE_POLICY_MAX_COMPAT
                                          : GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE,
               nullptr);
  // With "relay" only TURN candidates are used, so the peers do not connect directly. Other values
  // keep webrtcbin's default, which permits every kind of candidate.
  if (configuration["iceTransportPolicy"].asString() == "relay") {
    g_object_set(webrtcbin_, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY,
                 nullptr);
  }
  const IceServers servers = parseIceServers(configuration);
  if (!servers.stunUri.empty()) g_object_set(webrtcbin_, "stun-server", servers.stunUri.c_str(), nullptr);
  for (const std::string& turn : servers.turnUris) {
    gboolean added = FALSE;
    g_signal_emit_by_name(webrtcbin_, "add-turn-server", turn.c_str(), &added);
  }
  GObject* ice = nullptr;
  g_object_get(webrtcbin_, "ice-agent", &ice, nullptr);
  if (ice) {
    // Properties of the ICE objects are looked up before they are set, because they depend on the
    // installed GStreamer and libnice, and setting an unknown name makes GLib log a warning.
    // Turning "ice-tcp" off leaves UDP as the only transport for host candidates.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp")) {
      g_object_set(ice, "ice-tcp", FALSE, nullptr);
    }
    // Once libnice is given an address it gathers from the given ones only; with an empty list it
    // finds the machine's addresses itself.
    for (const std::string& address : settings.iceLocalAddresses) {
      gboolean ok = FALSE;
      g_signal_emit_by_name(ice, "add-local-ip-address", address.c_str(), &ok);
    }
    // Keepalives that want an answer: without them libnice never notices a peer that is
    // gone, and the connection stays "connected" for ever.
    GObject* agent = nullptr;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
      g_object_get(ice, "agent", &agent, nullptr);
    }
    if (agent) {
      if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "keepalive-conncheck")) {
        g_object_set(agent, "keepalive-conncheck", TRUE, nullptr);
      }
      // No UPnP: it would ask the LAN's router to open ports, and its discovery threads are
      // torn down beside the agent's, racing GLib's signal teardown.
      if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp")) {
        g_object_set(agent, "upnp", FALSE, nullptr);
      }
      g_object_unref(agent);
    }
    g_object_unref(ice);
  }

  // All handlers share this one data object, and it is also the key by which close() disconnects
  // them. They are connected before the pipeline starts, so that no early signal is missed. Each
  // handler has to turn the weak reference into a strong one before it can use the connection.
  self_ = new HandlerData<PeerConnection>(weak_from_this());
  self_->connect(webrtcbin_, "on-negotiation-needed", G_CALLBACK(onNegotiationNeeded));
  self_->connect(webrtcbin_, "on-ice-candidate", G_CALLBACK(onIceCandidate));
  for (const char* property : {"notify::signaling-state", "notify::ice-gathering-state",
                               "notify::ice-connection-state", "notify::connection-state"}) {
    self_->connect(webrtcbin_, property, G_CALLBACK(onStateNotify));
  }
  self_->connect(webrtcbin_, "pad-added", G_CALLBACK(onPadAdded));
  self_->connect(webrtcbin_, "on-data-channel", G_CALLBACK(onDataChannel));

  if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    why = "the connection's pipeline cannot start";
    return false;
  }
  return true;
}

// Takes the connection down; a second call finds no pipeline and returns. The order matters: first
// the gate is opened and the feeds and channels are cut off, then the pipeline is stopped, which
// waits for its streaming threads, and only then are senders and remote tracks released. The
// handler data goes last, since the disconnect calls still need its address.
void PeerConnection::close() {
  if (!pipeline_) return;
  // A packet thread held by a full window must run on, or stopping would wait for it.
  receiveGate_->shut();
  for (auto& sender : senders_) sender->attach(nullptr);
  for (auto& channel : channels_) channel->detach();
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  g_signal_handlers_disconnect_by_data(webrtcbin_, self_);
  // watchIceTransports() kept a reference to each transport, which keeps these pointers valid
  // until here and is given back after the disconnect.
  for (GObject* transport : iceTransports_) {
    g_signal_handlers_disconnect_by_data(transport, self_);
    g_object_unref(transport);
  }
  iceTransports_.clear();
  senders_.clear();
  for (auto& track : remoteTracks_) track->stop();
  remoteTracks_.clear();
  channels_.clear();
  gst_object_unref(pipeline_);
  pipeline_ = nullptr;
  webrtcbin_ = nullptr;
  if (self_) std::exchange(self_, nullptr)->release();
}

// Adds the connection's id to the event, so one listener can serve several connections. After the
// close, or without a listener, the event is dropped.
void PeerConnection::emit(engine::ValueMap event) {
  if (closed() || !events_) return;
  event["peerConnectionId"] = id_;
  events_(std::move(event));
}

// The way from webrtcbin's threads to the main loop. The weak reference keeps queued work from
// prolonging the connection's life, and the closed check is made when the work runs, because
// close() may have come between posting and running. Work that arrives too late is dropped
// silently, so it must not be the only holder of something that needs an answer.
void PeerConnection::post(std::function<void(PeerConnection&)> work) {
  std::weak_ptr<PeerConnection> weak = weak_from_this();
  rtc::postToMain([weak, work = std::move(work)] {
    if (auto pc = weak.lock(); pc && !pc->closed()) work(*pc);
  });
}

// ---------------------------------------------------------------------------------------
// Offers, answers, descriptions, candidates

void PeerConnection::createOffer(const engine::Value& constraints, Reply reply) {
  describe(true, constraints, std::move(reply));
}

void PeerConnection::createAnswer(const engine::Value& constraints, Reply reply) {
  describe(false, constraints, std::move(reply));
}

// Shared path of createOffer() and createAnswer(). The request goes to webrtcbin with a promise;
// its answer is turned into a plain value on webrtcbin's thread and reported through `reply` on
// the main loop. A connection closed in the meantime still gets a reply, as a failure, so the
// caller is not left waiting.
void PeerConnection::describe(bool offer, const engine::Value& constraints, Reply reply) {
  if (closed()) {
    reply(false, {}, "the connection is closed");
    return;
  }
  if (offer) {
    // An offer lists only what webrtcbin knows, so senders still waiting must be linked first. An
    // answer needs no such step here: setDescription() linked them when it applied the remote
    // offer.
    linkSenders(nullptr);
    // The older constraints ask to receive a kind that nothing sends yet.
    for (const auto& [key, kind] : {std::pair{"OfferToReceiveAudio", "audio"},
                                    std::pair{"OfferToReceiveVideo", "video"}}) {
      // The first 14 characters of the key are "OfferToReceive", so key + 14 leaves "Audio" or
      // "Video". Both {mandatory: {OfferToReceiveAudio: true}} and the flat {offerToReceiveAudio:
      // true} thus ask for the same thing.
      const bool wanted = constraints["mandatory"][key].asBool(false) ||
                          constraints[std::string("offerToReceive") + (key + 14)].asBool(false);
      bool have = false;
      for (auto& sender : senders_) have |= std::strcmp(rtc::trackKindName(sender->kind), kind) == 0;
      // A linked sender's transceiver is set to send and receive, so its media line already covers
      // receiving. Only a wanted kind without a sender needs a receive-only transceiver of its
      // own.
      if (wanted && !have) {
        const Codec& codec = std::strcmp(kind, "audio") == 0 ? kOpus : kVp8;
        GstCaps* caps = rtpCaps(codec, codec.payloadType);
        GstWebRTCRTPTransceiver* added = nullptr;
        g_signal_emit_by_name(webrtcbin_, "add-transceiver",
                              GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &added);
        gst_caps_unref(caps);
        if (added) gst_object_unref(added);
      }
    }
  }
  std::weak_ptr<PeerConnection> weak = weak_from_this();
  GstPromise* promise = promiseFor([weak, offer, reply](GstPromise* p) {
    const std::string error = errorOfReply(p, gst_promise_wait(p));
    engine::Value value;
    if (error.empty()) {
      GstWebRTCSessionDescription* description = nullptr;
      // The reply names the description after the request, "offer" or "answer". The structure
      // hands out a copy, which is freed once its text and type were taken over into the value.
      gst_structure_get(gst_promise_get_reply(p), offer ? "offer" : "answer",
                        GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
      value = descriptionValue(description);
      if (description) gst_webrtc_session_description_free(description);
    }
    rtc::postToMain([weak, reply, value, error] {
      auto pc = weak.lock();
      if (!pc || pc->closed()) return reply(false, {}, "the connection is closed");
      if (!error.empty() || value.isNull()) return reply(false, {}, error.empty() ? "no description" : error);
      reply(true, value, "");
    });
  });
  g_signal_emit_by_name(webrtcbin_, offer ? "create-offer" : "create-answer", nullptr, promise);
  gst_promise_unref(promise);
}

void PeerConnection::setLocalDescription(const engine::Value& description, Reply reply) {
  setDescription(true, description, std::move(reply));
}

void PeerConnection::setRemoteDescription(const engine::Value& description, Reply reply) {
  setDescription(false, description, std::move(reply));
}

// Shared path of both setters. Type and SDP are checked before webrtcbin is involved, so bad input
// is answered at once. When webrtcbin has applied the description, the main loop does the work
// that depends on it, in order: link waiting senders, adopt payload types, watch new ICE
// transports, and only then reply.
void PeerConnection::setDescription(bool local, const engine::Value& description, Reply reply) {
  if (closed()) return reply(false, {}, "the connection is closed");
  GstWebRTCSDPType type;
  if (!sdpType(description["type"].asString(), type)) {
    return reply(false, {}, "unknown description type");
  }
  GstSDPMessage* sdp = parseSdp(description["sdp"].asString());
  if (!sdp) return reply(false, {}, "the SDP cannot be parsed");
  if (!local && type == GST_WEBRTC_SDP_TYPE_OFFER) {
    dropBundleOfSeparateTransports(sdp);
  }
  const bool remoteOffer = !local && type == GST_WEBRTC_SDP_TYPE_OFFER;
  // The new description takes over the parsed SDP, so freeing `desc` at the end frees `sdp` too.
  GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(type, sdp);
  std::weak_ptr<PeerConnection> weak = weak_from_this();
  GstPromise* promise = promiseFor([weak, reply, remoteOffer](GstPromise* p) {
    const std::string error = errorOfReply(p, gst_promise_wait(p));
    rtc::postToMain([weak, reply, error, remoteOffer] {
      auto pc = weak.lock();
      if (!pc || pc->closed()) return reply(false, {}, "the connection is closed");
      // The cached stream kinds came from the previous descriptions; getStats() builds them again
      // at its next call.
      pc->ssrcKinds_.reset();
      if (!error.empty()) return reply(false, {}, error);
      if (remoteOffer) {
        GstWebRTCSessionDescription* remote = nullptr;
        g_object_get(pc->webrtcbin_, "remote-description", &remote, nullptr);
        if (remote) {
          // This has to happen before the reply: the application may call createAnswer() as soon
          // as it hears of success, and the answer offers to send only for senders that are linked
          // by then.
          pc->linkSenders(remote->sdp);
          gst_webrtc_session_description_free(remote);
        }
      }
      pc->adoptRemotePayloadTypes();
      pc->watchIceTransports();
      reply(true, {}, "");
    });
  });
  g_signal_emit_by_name(webrtcbin_, local ? "set-local-description" : "set-remote-description",
                        desc, promise);
  gst_promise_unref(promise);
  gst_webrtc_session_description_free(desc);
}

// The payloaders send the numbers the negotiated description gives their codec (an answer
// to a browser uses the browser's numbers).
void PeerConnection::adoptRemotePayloadTypes() {
  GstWebRTCSessionDescription* local = nullptr;
  g_object_get(webrtcbin_, "local-description", &local, nullptr);
  if (!local) return;
  for (auto& sender : senders_) {
    guint mline = G_MAXUINT;
    if (sender->transceiver) g_object_get(sender->transceiver, "mlineindex", &mline, nullptr);
    if (!sender->linked) continue;
    // Example: a VP8 sender made with 96 belongs to a line where the local description gives VP8
    // the number 120. The payloader and the caps filter behind it are both switched to 120; if
    // only one changed, the filter would refuse the payloader's caps and the sender would stop. A
    // negative result leaves the sender as it is.
    const int pt = payloadTypeFor(local->sdp, mline, sender->codec->encodingName);
    int current = -1;
    g_object_get(sender->payloader, "pt", reinterpret_cast<guint*>(&current), nullptr);
    if (pt < 0 || pt == current) continue;
    g_object_set(sender->payloader, "pt", static_cast<guint>(pt), nullptr);
    GstCaps* caps = rtpCaps(*sender->codec, pt);
    g_object_set(sender->rtpFilter, "caps", caps, nullptr);
    gst_caps_unref(caps);
  }
  gst_webrtc_session_description_free(local);
}

// Gives a null value when the connection is closed or the description has not been set yet.
engine::Value PeerConnection::descriptionOf(const char* property) const {
  if (closed()) return {};
  GstWebRTCSessionDescription* d = nullptr;
  g_object_get(webrtcbin_, property, &d, nullptr);
  engine::Value v = descriptionValue(d);
  if (d) gst_webrtc_session_description_free(d);
  return v;
}

// Transceivers are listed in the order they were made, not by media line.
std::string PeerConnection::midForLine(guint mline) const {
  // The array holds its own references to the transceivers, so they need no release one by one. A
  // line without a transceiver, such as the data channel's, gives an empty string.
  GArray* all = nullptr;
  g_signal_emit_by_name(webrtcbin_, "get-transceivers", &all);
  std::string mid;
  for (guint i = 0; all && i < all->len; ++i) {
    auto* trans = g_array_index(all, GstWebRTCRTPTransceiver*, i);
    guint line = G_MAXUINT;
    gchar* text = nullptr;
    g_object_get(trans, "mlineindex", &line, "mid", &text, nullptr);
    if (line == mline && text) mid = text;
    g_free(text);
  }
  if (all) g_array_unref(all);
  return mid;
}

// Media ids are looked up in the remote description, so a candidate that names only its id can be
// placed only after setRemoteDescription() has been applied; before that the result is -1.
int PeerConnection::lineForMid(const std::string& mid) const {
  GstWebRTCSessionDescription* remote = nullptr;
  g_object_get(webrtcbin_, "remote-description", &remote, nullptr);
  int line = -1;
  if (remote) {
    line = mediaIndexForMid(remote->sdp, mid);
    gst_webrtc_session_description_free(remote);
  }
  return line;
}

// Hands a remote candidate to webrtcbin. The line index decides when it is a number, and the media
// id is used only if the index is missing or negative. Text copied from an SDP line may start with
// "a=", which is cut off. The signal returns no result, so true means that the candidate was
// handed over, not that it can be used.
bool PeerConnection::addCandidate(const engine::Value& candidate, std::string& why) {
  if (closed()) {
    why = "the connection is closed";
    return false;
  }
  std::string text = candidate["candidate"].asString();
  if (text.rfind("a=", 0) == 0) text = text.substr(2);
  int line = candidate.has("sdpMLineIndex") && candidate["sdpMLineIndex"].isNumber()
                 ? static_cast<int>(candidate["sdpMLineIndex"].asInt())
                 : -1;
  if (line < 0 && candidate["sdpMid"].isString()) line = lineForMid(candidate["sdpMid"].asString());
  if (line < 0) {
    why = "the candidate names no media line";
    return false;
  }
  // An empty candidate ends the peer's: ICE may then give up on a path that fails.
  g_signal_emit_by_name(webrtcbin_, "add-ice-candidate", static_cast<guint>(line),
                        text.empty() ? nullptr : text.c_str());
  return true;
}

// ---------------------------------------------------------------------------------------
// Senders

std::string PeerConnection::addTrack(std::shared_ptr<rtc::MediaTrack> track,
                                     const std::vector<std::string>& streamIds,
                                     const std::string& codecName, std::string& why) {
  if (closed() || !track) {
    why = closed() ? "the connection is closed" : "no such track";
    return "";
  }
  const Codec& codec = track->kind() == rtc::TrackKind::Audio ? kOpus
                       : codecName == "H264"                  ? kH264
                                                              : kVp8;
  GstCaps* caps = rtpCaps(codec, codec.payloadType);
  gchar* capsText = gst_caps_to_string(caps);
  const std::string video = track->kind() == rtc::TrackKind::Video ? "videoconvert ! " : "";
  // The appsrc keeps at most 4 buffers and drops the oldest when the encoder falls behind, so a
  // slow machine loses frames instead of building up delay: at 30 frames a second 4 buffers are
  // about 133 ms. The caps text contains commas and spaces, hence the quotes around it.
  const std::string desc =
      std::string("appsrc name=src is-live=true format=time do-timestamp=true max-buffers=4 "
                  "leaky-type=2 ! queue ! ") +
      video + codec.encoder + " pt=" + std::to_string(codec.payloadType) +
      " ! capsfilter name=rtpcaps caps=\"" + capsText + "\"";
  g_free(capsText);
  GError* error = nullptr;
  // TRUE gives the bin a ghost pad for its one unconnected end, named "src", which linkSenders()
  // later links to webrtcbin. The parser can return a bin and still set an error for a lesser
  // problem, so the error is cleared on success as well.
  GstElement* bin = gst_parse_bin_from_description(desc.c_str(), TRUE, &error);
  if (!bin) {
    why = error ? error->message : "the encoder cannot be built";
    g_clear_error(&error);
    gst_caps_unref(caps);
    return "";
  }
  g_clear_error(&error);
  gst_caps_unref(caps);
  auto sender = std::make_unique<Sender>();
  sender->id = "sender-" + std::to_string(nextSender_++);
  sender->kind = track->kind();
  sender->codec = &codec;
  sender->streamIds = streamIds;
  // The sender keeps its own reference, because the bin belongs to no pipeline until it is linked
  // and must outlive a failed attempt to link it.
  sender->bin = GST_ELEMENT(gst_object_ref_sink(bin));
  sender->feed->appsrc = gst_bin_get_by_name(GST_BIN(bin), "src");
  sender->payloader = gst_bin_get_by_name(GST_BIN(bin), "pay");
  sender->rtpFilter = gst_bin_get_by_name(GST_BIN(bin), "rtpcaps");
  // The sender is not linked yet, so this only remembers the track; no frames reach the encoder
  // before negotiation.
  sender->attach(std::move(track));
  const std::string id = sender->id;
  senders_.push_back(std::move(sender));
  // Linked to webrtcbin only when negotiation gives it a place (W3C lets an offer set after
  // addTrack take the sender for its media line of that kind).
  emit({{"event", std::string("renegotiationNeeded")}});
  return id;
}

// Links the senders not linked yet: to the media line of their kind that `offer` (a remote
// offer) has and no sender uses, else to a new transceiver of their own.
void PeerConnection::linkSenders(const GstSDPMessage* offer) {
  // Media lines already in use by linked senders. A transceiver that has no line yet reports
  // G_MAXUINT, which matches no index in the loop below and so blocks nothing.
  std::vector<guint> taken;
  for (auto& sender : senders_) {
    if (!sender->linked || !sender->transceiver) continue;
    guint line = G_MAXUINT;
    g_object_get(sender->transceiver, "mlineindex", &line, nullptr);
    taken.push_back(line);
  }
  for (auto& sender : senders_) {
    if (sender->linked) continue;
    std::string padName = "sink_%u";
    int payloadType = sender->codec->payloadType;
    if (offer) {
      for (guint i = 0; i < gst_sdp_message_medias_len(offer); ++i) {
        const GstSDPMedia* media = gst_sdp_message_get_media(offer, i);
        if (std::strcmp(gst_sdp_media_get_media(media), rtc::trackKindName(sender->kind)) != 0 ||
            std::find(taken.begin(), taken.end(), i) != taken.end() ||
            gst_sdp_media_get_attribute_val(media, "sendonly") ||
            gst_sdp_media_get_attribute_val(media, "inactive")) {
          continue;
        }
        // The answer's codec is the offer's in the offer's number: webrtcbin matches the
        // pad's caps against the offer.
        const int offered = payloadTypeFor(offer, i, sender->codec->encodingName);
        if (offered < 0) continue;
        payloadType = offered;
        padName = "sink_" + std::to_string(i);
        taken.push_back(i);
        break;
      }
    }
    GstCaps* caps = rtpCaps(*sender->codec, payloadType);
    // Set before the pad is requested and linked, so that the bin already produces the caps
    // webrtcbin is told to expect on that pad.
    g_object_set(sender->payloader, "pt", static_cast<guint>(payloadType), nullptr);
    g_object_set(sender->rtpFilter, "caps", caps, nullptr);
    GstPadTemplate* templ =
        gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(webrtcbin_), "sink_%u");
    GstPad* sinkPad = gst_element_request_pad(
        webrtcbin_, templ, padName == "sink_%u" ? nullptr : padName.c_str(), caps);
    if (!sinkPad) {
      gst_caps_unref(caps);
      continue;
    }
    if (!sender->streamIds.empty() &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(sinkPad), "msid")) {
      // Only the first stream id can be announced to the peer, since the pad has a single "msid";
      // senders() still lists all of them.
      g_object_set(sinkPad, "msid", sender->streamIds.front().c_str(), nullptr);
    }
    gst_bin_add(GST_BIN(pipeline_), sender->bin);
    GstPad* srcPad = gst_element_get_static_pad(sender->bin, "src");
    const bool ok = gst_pad_link(srcPad, sinkPad) == GST_PAD_LINK_OK;
    gst_object_unref(srcPad);
    g_object_get(sinkPad, "transceiver", &sender->transceiver, nullptr);
    gst_object_unref(sinkPad);
    if (sender->transceiver) {
      // Restricting the preferences to the sender's caps keeps webrtcbin from negotiating a codec
      // the encoder bin does not produce. Sending and receiving share the line, so the peer can
      // send back on it.
      g_object_set(sender->transceiver, "direction",
                   GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, "codec-preferences", caps,
                   nullptr);
    }
    gst_caps_unref(caps);
    if (!ok) {
      // The sender stays unlinked, and its own reference keeps the bin for the next call of
      // linkSenders().
      gst_bin_remove(GST_BIN(pipeline_), sender->bin);
      continue;
    }
    // The bin is brought to the pipeline's state before attach() adds the sink, so the first frame
    // meets a running appsrc. `linked` has to be true by then, or attach() would only remember the
    // track.
    gst_element_sync_state_with_parent(sender->bin);
    sender->linked = true;
    sender->attach(sender->track);
  }
}

// Swaps the track without a new negotiation, which works because encoder, payload type and media
// line stay the same. That is also why the kind must match: the bin was built for sound or for
// pictures. A null track is accepted and stops the sending while the sender keeps its place.
bool PeerConnection::replaceTrack(const std::string& senderId,
                                  std::shared_ptr<rtc::MediaTrack> track, std::string& why) {
  for (auto& sender : senders_) {
    if (sender->id != senderId) continue;
    if (track && track->kind() != sender->kind) {
      why = "the track is of another kind";
      return false;
    }
    sender->attach(std::move(track));
    return true;
  }
  why = "no such sender";
  return false;
}

engine::ValueList PeerConnection::senders() const {
  engine::ValueList out;
  for (const auto& sender : senders_) {
    engine::ValueList streams(sender->streamIds.begin(), sender->streamIds.end());
    out.push_back(engine::ValueMap{
        {"senderId", sender->id},
        {"trackId", sender->track ? sender->track->id() : std::string()},
        {"kind", std::string(rtc::trackKindName(sender->kind))},
        {"codec", std::string(sender->codec->encodingName)},
        {"streamIds", std::move(streams)}});
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Remote media

// Streaming thread: webrtcbin has a new incoming stream; it is decoded into a remote track.
void PeerConnection::addRemoteTrack(GstPad* pad) {
  std::string mid;
  GstWebRTCRTPTransceiver* trans = nullptr;
  g_object_get(pad, "transceiver", &trans, nullptr);
  if (trans) {
    gchar* text = nullptr;
    g_object_get(trans, "mid", &text, nullptr);
    if (text) mid = text;
    g_free(text);
    gst_object_unref(trans);
  }
  // The answer (ours or the peer's) names the codec; the remote side names the stream.
  std::string streamId, trackId, codec, media;
  for (const char* property : {"remote-description", "local-description"}) {
    GstWebRTCSessionDescription* d = nullptr;
    g_object_get(webrtcbin_, property, &d, nullptr);
    if (!d) continue;
    // Which side holds the answer depends on who made the offer: if we did, it is the remote
    // description, otherwise the local one. Both are visited and the type decides, whereas the
    // stream and track ids are taken from the remote description alone, as the sender names them.
    if (d->type == GST_WEBRTC_SDP_TYPE_ANSWER) negotiatedCodec(d->sdp, mid, codec, media);
    if (std::strcmp(property, "remote-description") == 0) msidForMid(d->sdp, mid, streamId, trackId);
    gst_webrtc_session_description_free(d);
  }
  const rtc::TrackKind kind = media == "audio" ? rtc::TrackKind::Audio : rtc::TrackKind::Video;
  // A peer need not name its track; the random id still lets the application address it.
  if (trackId.empty()) trackId = uuid();
  auto track = std::make_shared<rtc::MediaTrack>(trackId, kind, "remote " + std::string(
                                                                     rtc::trackKindName(kind)));

  // Named decoders: decodebin would answer the upstream caps checks with raw caps.
  const std::string decoder = codec == "VP8"    ? "rtpvp8depay ! vp8dec"
                              : codec == "VP9"  ? "rtpvp9depay ! vp9dec"
                              : codec == "H264" ? "rtph264depay ! h264parse ! avdec_h264"
                              : codec == "OPUS" ? "rtpopusdepay ! opusdec"
                              : codec == "PCMU" ? "rtppcmudepay ! mulawdec"
                              : codec == "PCMA" ? "rtppcmadepay ! alawdec"
                                                : "";
  // A codec without a decoder here ends the work before a track is announced.
  if (decoder.empty()) return;
  // Pictures go through an appsink that keeps one frame and drops older ones, so a slow reader
  // sees the latest picture and does not hold up the stream. Sound must not lose pieces, so it is
  // read in passing at an identity element. Both use sync=false, so frames are handed on as soon
  // as they are decoded.
  const std::string desc =
      "queue ! " + decoder +
      (kind == rtc::TrackKind::Video
           ? " ! videoconvert ! video/x-raw,format=I420 "
             "! appsink name=out emit-signals=true sync=false max-buffers=1 drop=true"
           : " ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 "
             "! identity name=out ! fakesink sync=false");
  GError* error = nullptr;
  GstElement* bin = gst_parse_bin_from_description(desc.c_str(), TRUE, &error);
  g_clear_error(&error);
  if (!bin) return;
  GstElement* out = gst_bin_get_by_name(GST_BIN(bin), "out");
  // The handler holds the track only weakly, so the pipeline does not keep a track alive that
  // everyone else has released. The small heap object belongs to the closure and is deleted by
  // freeWeak when the handler is disconnected or its element goes.
  auto* weakTrack = new std::weak_ptr<rtc::MediaTrack>(track);
  auto freeWeak = [](gpointer data, GClosure*) {
    delete static_cast<std::weak_ptr<rtc::MediaTrack>*>(data);
  };
  if (kind == rtc::TrackKind::Video) {
    g_signal_connect_data(
        out, "new-sample",
        G_CALLBACK(+[](GstElement* appsink, gpointer data) -> GstFlowReturn {
          GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(appsink));
          // The handler reports OK even without a sample or a track, since an error return would
          // stop the stream for the rest of the pipeline.
          if (!sample) return GST_FLOW_OK;
          if (auto t = static_cast<std::weak_ptr<rtc::MediaTrack>*>(data)->lock()) {
            t->deliver(gst_sample_get_buffer(sample), gst_sample_get_caps(sample));
          }
          gst_sample_unref(sample);
          return GST_FLOW_OK;
        }),
        weakTrack, freeWeak, GConnectFlags(0));
  } else {
    g_signal_connect_data(
        out, "handoff", G_CALLBACK(+[](GstElement* identity, GstBuffer* buffer, gpointer data) {
          if (auto t = static_cast<std::weak_ptr<rtc::MediaTrack>*>(data)->lock()) {
            GstPad* src = gst_element_get_static_pad(identity, "src");
            GstCaps* c = gst_pad_get_current_caps(src);
            t->deliver(buffer, c);
            if (c) gst_caps_unref(c);
            gst_object_unref(src);
          }
        }),
        weakTrack, freeWeak, GConnectFlags(0));
  }
  gst_object_unref(out);

  gst_bin_add(GST_BIN(pipeline_), bin);
  // The bin is started before the pad is linked, because an element that is not running yet would
  // refuse the first packets.
  gst_element_sync_state_with_parent(bin);
  GstPad* binSink = gst_element_get_static_pad(bin, "sink");
  if (binSink) {
    gst_pad_link(pad, binSink);
    gst_object_unref(binSink);
  }

  // Remote sound plays through the process's one output, where the echo probe hears it.
  if (kind == rtc::TrackKind::Audio) {
    std::string why;
    // A missing sound output is not fatal: the track is still announced below and can be used by
    // other sinks.
    if (auto playback = rtc::AudioPlayback::acquire(settings_.audioOutput, why)) {
      playback->play(*track);
    }
  }

  post([track, streamId, mid](PeerConnection& pc) {
    // The list takes over the track before anyone is told of it. trackSink_ comes before the
    // event, so that the application can already look the track up by its id when the event
    // arrives.
    pc.remoteTracks_.push_back(track);
    if (pc.trackSink_) pc.trackSink_(track);
    engine::ValueList streams;
    if (!streamId.empty()) streams.push_back(engine::ValueMap{{"streamId", streamId}});
    pc.emit({{"event", std::string("track")},
             {"track", engine::ValueMap{{"id", track->id()},
                                        {"kind", std::string(rtc::trackKindName(track->kind()))},
                                        {"label", track->label()},
                                        {"enabled", true}}},
             {"streams", std::move(streams)},
             {"mid", mid}});
  });
}

// ---------------------------------------------------------------------------------------
// webrtcbin's callbacks (its own threads)

void PeerConnection::onNegotiationNeeded(GstElement*, gpointer data) {
  if (auto pc = HandlerData<PeerConnection>::lock(data)) {
    pc->post([](PeerConnection& p) { p.emit({{"event", std::string("renegotiationNeeded")}}); });
  }
}

// The text is copied because it belongs to webrtcbin only for the duration of the signal. A null
// candidate becomes an empty text in the event. The media id is looked up later on the main loop,
// where midForLine() may query the transceivers.
void PeerConnection::onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data) {
  auto pc = HandlerData<PeerConnection>::lock(data);
  if (!pc) return;
  const std::string text = candidate ? candidate : "";
  pc->post([mline, text](PeerConnection& p) {
    p.emit({{"event", std::string("iceCandidate")},
            {"candidate", engine::ValueMap{{"candidate", text},
                                           {"sdpMLineIndex", static_cast<std::int64_t>(mline)},
                                           {"sdpMid", p.midForLine(mline)}}}});
  });
}

// One handler serves four properties and tells them apart by name. The value is read at once on
// webrtcbin's thread, so that a later change cannot replace it before the loop runs:
// "signaling-state" at "have-local-offer" becomes {event: "signalingState", state:
// "have-local-offer"}.
void PeerConnection::onStateNotify(GstElement* element, GParamSpec* spec, gpointer data) {
  auto pc = HandlerData<PeerConnection>::lock(data);
  if (!pc) return;
  const std::string property = spec->name;
  const std::string state = enumNick(G_OBJECT(element), spec->name);
  const std::string event = property == "signaling-state"       ? "signalingState"
                            : property == "ice-gathering-state" ? "iceGatheringState"
                            : property == "ice-connection-state" ? "iceConnectionState"
                                                                 : "connectionState";
  // webrtcbin's own value is not passed on; the notification only prompts a new calculation from
  // the states of the transports.
  if (property == "ice-connection-state") {
    pc->post([](PeerConnection& p) { p.updateIceConnectionState(); });
    return;
  }
  pc->post([event, state](PeerConnection& p) {
    p.emit({{"event", event}, {"state", state}});
  });
}

void PeerConnection::onIceTransportState(GObject*, GParamSpec*, gpointer data) {
  if (auto pc = HandlerData<PeerConnection>::lock(data)) {
    pc->post([](PeerConnection& p) { p.updateIceConnectionState(); });
  }
}

// The ICE transports under the data channel's and the transceivers' DTLS transports, each
// watched once; negotiation makes them.
void PeerConnection::watchIceTransports() {
  // Each object fetched with g_object_get() comes with a reference. The DTLS transports are
  // released in the second loop, and an ICE transport's reference either moves into iceTransports_
  // or is dropped there as a duplicate.
  std::vector<GObject*> dtls;
  GObject* sctp = nullptr;
  g_object_get(webrtcbin_, "sctp-transport", &sctp, nullptr);
  if (sctp) {
    GObject* t = nullptr;
    g_object_get(sctp, "transport", &t, nullptr);
    if (t) dtls.push_back(t);
    g_object_unref(sctp);
  }
  GArray* all = nullptr;
  g_signal_emit_by_name(webrtcbin_, "get-transceivers", &all);
  for (guint i = 0; all && i < all->len; ++i) {
    GObject* receiver = nullptr;
    g_object_get(g_array_index(all, GstWebRTCRTPTransceiver*, i), "receiver", &receiver, nullptr);
    if (!receiver) continue;
    GObject* t = nullptr;
    g_object_get(receiver, "transport", &t, nullptr);
    if (t) dtls.push_back(t);
    g_object_unref(receiver);
  }
  if (all) g_array_unref(all);
  for (GObject* d : dtls) {
    GObject* ice = nullptr;
    g_object_get(d, "transport", &ice, nullptr);
    g_object_unref(d);
    if (!ice) continue;
    // With bundling, several DTLS lookups lead to the same ICE transport: sound, pictures and data
    // on one transport give three lookups but one watch. Comparing pointers is sound because the
    // list holds a reference, so an address cannot be reused for another object.
    if (std::find(iceTransports_.begin(), iceTransports_.end(), ice) != iceTransports_.end()) {
      g_object_unref(ice);
      continue;
    }
    self_->connect(ice, "notify::state", G_CALLBACK(onIceTransportState));
    iceTransports_.push_back(ice);
  }
  // A transport may have changed state before its handler was connected, so the states are read
  // once right away.
  updateIceConnectionState();
}

// Reports the combined state only when it differs from the last one reported, since several
// transports and webrtcbin itself can prompt the same calculation. Going from "checking" straight
// to "completed" sends two events, "connected" and then "completed". The member is set before each
// event, so it already agrees with what the listener is told.
void PeerConnection::updateIceConnectionState() {
  std::vector<std::string> states;
  for (GObject* transport : iceTransports_) states.push_back(enumNick(transport, "state"));
  const std::string state = collateIceStates(states);
  if (state == iceConnectionState_) return;
  // States are read when the loop gets to them, so a transport may have passed "connected"
  // already; W3C's order (checking, connected, completed) is kept for listeners.
  if (state == "completed" && iceConnectionState_ != "connected") {
    iceConnectionState_ = "connected";
    emit({{"event", std::string("iceConnectionState")}, {"state", iceConnectionState_}});
  }
  iceConnectionState_ = state;
  emit({{"event", std::string("iceConnectionState")}, {"state", state}});
}

// Combines the transports' states into one; the order of the tests decides. A single "failed"
// outweighs everything, then "disconnected". {"connected", "new"} gives "checking", {"completed",
// "closed"} gives "completed" and {"completed", "connected"} gives "connected". With no transports
// all_of is true for the empty list, so the result is "new", and the same holds when all are
// closed.
std::string collateIceStates(const std::vector<std::string>& states) {
  const auto any = [&](std::initializer_list<const char*> names) {
    return std::any_of(states.begin(), states.end(), [&](const std::string& s) {
      return std::any_of(names.begin(), names.end(), [&](const char* n) { return s == n; });
    });
  };
  const auto all = [&](std::initializer_list<const char*> names) {
    return std::all_of(states.begin(), states.end(), [&](const std::string& s) {
      return std::any_of(names.begin(), names.end(), [&](const char* n) { return s == n; });
    });
  };
  if (any({"failed"})) return "failed";
  if (any({"disconnected"})) return "disconnected";
  if (all({"new", "closed"})) return "new";
  if (any({"new", "checking"})) return "checking";
  if (all({"completed", "closed"})) return "completed";
  return "connected";
}

void PeerConnection::onPadAdded(GstElement*, GstPad* pad, gpointer data) {
  // The sink pads that linkSenders() requests raise this signal too; only source pads carry media
  // from the peer.
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  if (auto pc = HandlerData<PeerConnection>::lock(data)) pc->addRemoteTrack(pad);
}

void PeerConnection::onDataChannel(GstElement*, GObject* channel, gpointer data) {
  auto pc = HandlerData<PeerConnection>::lock(data);
  if (!pc) return;
  std::weak_ptr<PeerConnection> weak = pc;
  // The channel is wrapped here and not in the posted work, so its handlers are connected before
  // the signal returns and messages that follow at once are not missed. The event sink holds the
  // connection weakly, because the connection owns the channel and a strong hold would keep both
  // alive for ever.
  auto wrapped = DataChannel::wrap(
      channel,
      [weak](engine::ValueMap event) {
        if (auto p = weak.lock()) p->emit(std::move(event));
      },
      pc->receiveGate_);
  pc->post([wrapped](PeerConnection& p) {
    p.channels_.push_back(wrapped);
    if (p.channelSink_) p.channelSink_(wrapped);
    engine::ValueMap event = wrapped->describe();
    event["event"] = std::string("dataChannel");
    p.emit(std::move(event));
  });
}

// ---------------------------------------------------------------------------------------

std::shared_ptr<DataChannel> PeerConnection::createDataChannel(const std::string& label,
                                                               const engine::Value& options,
                                                               std::string& why) {
  if (closed()) {
    why = "the connection is closed";
    return nullptr;
  }
  GstStructure* opts = gst_structure_new_empty("data-channel-options");
  gst_structure_set(opts, "ordered", G_TYPE_BOOLEAN, options["ordered"].asBool(true), nullptr);
  // -1 means "not set" in the W3C maps; webrtcbin wants the fields left out then.
  const std::int64_t lifetime = options["maxRetransmitTime"].asInt(
      options["maxPacketLifeTime"].asInt(-1));
  const std::int64_t retransmits = options["maxRetransmits"].asInt(-1);
  if (lifetime >= 0) gst_structure_set(opts, "max-packet-lifetime", G_TYPE_INT, gint(lifetime), nullptr);
  if (retransmits >= 0) gst_structure_set(opts, "max-retransmits", G_TYPE_INT, gint(retransmits), nullptr);
  // "sctp" names the transport, not a sub-protocol: it goes out as none.
  const std::string protocol = options["protocol"].asString();
  if (!protocol.empty() && protocol != "sctp") {
    gst_structure_set(opts, "protocol", G_TYPE_STRING, protocol.c_str(), nullptr);
  }
  // An id is only the application's when the channel is negotiated out of band.
  if (options["negotiated"].asBool(false)) {
    gst_structure_set(opts, "negotiated", G_TYPE_BOOLEAN, TRUE, "id", G_TYPE_INT,
                      gint(options["id"].asInt(0)), nullptr);
  }
  GObject* channel = nullptr;
  g_signal_emit_by_name(webrtcbin_, "create-data-channel", label.c_str(), opts, &channel);
  gst_structure_free(opts);
  if (!channel) {
    why = "the data channel cannot be created";
    return nullptr;
  }
  std::weak_ptr<PeerConnection> weak = weak_from_this();
  auto wrapped = DataChannel::wrap(
      channel,
      [weak](engine::ValueMap event) {
        if (auto p = weak.lock()) p->emit(std::move(event));
      },
      receiveGate_);
  // wrap() took a reference of its own, so the one that came from the signal is returned.
  g_object_unref(channel);
  channels_.push_back(wrapped);
  return wrapped;
}

// Asks webrtcbin for its statistics and completes them with the counters of our own tracks. The
// lists of tracks are copied on the main loop before the request, so the callback, which runs on
// another thread, does not touch the connection's members.
void PeerConnection::getStats(Reply reply) {
  if (closed()) return reply(false, {}, "the connection is closed");
  if (!ssrcKinds_) {
    // Read once per negotiation, not per read: the texts of both descriptions.
    auto kinds = ssrcKindsOf(localDescription()["sdp"].asString());
    for (auto& [ssrc, kind] : ssrcKindsOf(remoteDescription()["sdp"].asString())) {
      kinds[ssrc] = kind;
    }
    ssrcKinds_ = std::make_shared<const std::map<std::int64_t, std::string>>(std::move(kinds));
  }
  // The tracks are the loop's to list; their counters may be read on any thread, so the
  // reports are finished where webrtcbin hands them over and the loop only answers.
  using Tracks = std::vector<std::pair<std::string, std::shared_ptr<rtc::MediaTrack>>>;
  Tracks sending, receiving;
  for (auto& sender : senders_) {
    if (sender->track) sending.emplace_back(rtc::trackKindName(sender->kind), sender->track);
  }
  for (auto& track : remoteTracks_) {
    receiving.emplace_back(rtc::trackKindName(track->kind()), track);
  }
  std::weak_ptr<PeerConnection> weak = weak_from_this();
  GstPromise* promise = promiseFor([weak, reply, kinds = ssrcKinds_, sending = std::move(sending),
                                    receiving = std::move(receiving)](GstPromise* p) mutable {
    const std::string error = errorOfReply(p, gst_promise_wait(p));
    engine::ValueList reports;
    if (error.empty()) {
      reports = statsReports(gst_promise_get_reply(p));
      MeasuredTracks sent, received;
      for (const auto& [kind, track] : sending) sent.emplace_back(kind, track->counters());
      for (const auto& [kind, track] : receiving) received.emplace_back(kind, track->counters());
      addMeasuredFields(reports, sent, received, *kinds);
    }
    // The tracks go back with the answer, so that a last hold on one ends on the loop.
    rtc::postToMain([weak, reply, reports = std::move(reports), error,
                     held = std::make_pair(std::move(sending), std::move(receiving))]() mutable {
      auto pc = weak.lock();
      if (!pc || pc->closed()) return reply(false, {}, "the connection is closed");
      if (!error.empty()) return reply(false, {}, error);
      reply(true, engine::Value(std::move(reports)), "");
    });
  });
  g_signal_emit_by_name(webrtcbin_, "get-stats", nullptr, promise);
  gst_promise_unref(promise);
}

// ---------------------------------------------------------------------------------------
// Data channels

std::shared_ptr<DataChannel> DataChannel::wrap(GObject* channel, EventSink events,
                                               std::shared_ptr<ReceiveGate> gate) {
  std::shared_ptr<DataChannel> dc(new DataChannel());
  dc->id_ = uuid();
  dc->channel_ = G_OBJECT(g_object_ref(channel));
  dc->events_ = std::move(events);
  dc->gate_ = std::move(gate);
  // The handler data needs a weak reference to the finished shared pointer, which is why the
  // channel is made by this function and not by its constructor alone.
  dc->self_ = new HandlerData<DataChannel>(dc);
  dc->self_->connect(channel, "on-open", G_CALLBACK(onOpen));
  dc->self_->connect(channel, "on-close", G_CALLBACK(onClose));
  dc->self_->connect(channel, "on-error", G_CALLBACK(onError));
  dc->self_->connect(channel, "on-message-string", G_CALLBACK(onText));
  dc->self_->connect(channel, "on-message-data", G_CALLBACK(onData));
  dc->self_->connect(channel, "on-buffered-amount-low", G_CALLBACK(onBufferedLow));
  return dc;
}

DataChannel::~DataChannel() {
  detach();
  if (channel_) g_object_unref(channel_);
}

// Cuts the channel off from its signals and its listener; further calls return at once because
// self_ is null. Its share of the receive window is returned first. Clearing events_ makes emit()
// drop whatever is still queued on the main loop. The GObject is kept until the destructor, so
// label() and the other getters still work afterwards.
void DataChannel::detach() {
  if (!self_) return;
  gate_->forget(this);
  g_signal_handlers_disconnect_by_data(channel_, self_);
  std::exchange(self_, nullptr)->release();
  events_ = nullptr;
}

std::string DataChannel::label() const {
  gchar* text = nullptr;
  g_object_get(channel_, "label", &text, nullptr);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

int DataChannel::streamId() const {
  // Remains -1 as long as webrtcbin has not given the channel a stream number.
  gint id = -1;
  g_object_get(channel_, "id", &id, nullptr);
  return id;
}

std::string DataChannel::readyState() const { return enumNick(channel_, "ready-state"); }

std::uint64_t DataChannel::bufferedAmount() const {
  guint64 amount = 0;
  g_object_get(channel_, "buffered-amount", &amount, nullptr);
  return amount;
}

void DataChannel::setBufferedAmountLowThreshold(std::uint64_t threshold) {
  g_object_set(channel_, "buffered-amount-low-threshold", guint64(threshold), nullptr);
}

// True means the text was handed to webrtcbin, not that it has arrived. The state is tested first
// so that the caller gets a reason instead of a message lost without notice.
bool DataChannel::sendText(const std::string& text, std::string& why) {
  if (readyState() != "open") {
    why = "the data channel is not open";
    return false;
  }
  g_signal_emit_by_name(channel_, "send-string", text.c_str());
  return true;
}

bool DataChannel::sendBinary(const engine::Bytes& data, std::string& why) {
  if (readyState() != "open") {
    why = "the data channel is not open";
    return false;
  }
  // g_bytes_new() copies the data, so the caller's buffer may change or go as soon as this
  // returns.
  GBytes* bytes = g_bytes_new(data.data(), data.size());
  g_signal_emit_by_name(channel_, "send-data", bytes);
  g_bytes_unref(bytes);
  return true;
}

void DataChannel::close() {
  // Nothing more is wanted from it: what it held goes back.
  gate_->forget(this);
  // This only starts the closing; the application hears of its end through the "closed" event from
  // onClose().
  g_signal_emit_by_name(channel_, "close");
}

engine::ValueMap DataChannel::describe() const {
  gboolean ordered = TRUE;
  g_object_get(channel_, "ordered", &ordered, nullptr);
  return {{"dataChannelId", id_},
          {"label", label()},
          {"id", std::int64_t(streamId())},
          {"ordered", bool(ordered)},
          {"readyState", readyState()}};
}

void DataChannel::emit(engine::ValueMap event) {
  event["dataChannelId"] = id_;
  if (events_) events_(std::move(event));
}

namespace {

// Carries work from a channel's signal to the main loop. The weak reference is copied without
// being locked, so the signal's thread does not hold the channel and cannot be the one to destroy
// it. If the channel is gone when the loop gets there, the work is dropped.
void postChannel(gpointer data, std::function<void(DataChannel&)> work) {
  std::weak_ptr<DataChannel> weak = HandlerData<DataChannel>::weak(data);
  rtc::postToMain([weak, work = std::move(work)] {
    if (auto dc = weak.lock()) work(*dc);
  });
}

}  // namespace

void DataChannel::onOpen(GObject*, gpointer data) {
  postChannel(data, [](DataChannel& dc) {
    dc.emit({{"event", std::string("dataChannelState")}, {"state", std::string("open")}});
  });
}

void DataChannel::onClose(GObject*, gpointer data) {
  if (auto dc = HandlerData<DataChannel>::lock(data)) {
    // The window is freed on this thread and not in the posted work, so that it does not have to
    // wait for the main loop to get round to it.
    dc->gate_->forget(dc.get());
    rtc::postToMain([dc] {});  // the last reference goes on the main loop
  }
  postChannel(data, [](DataChannel& dc) {
    dc.emit({{"event", std::string("dataChannelState")}, {"state", std::string("closed")}});
  });
}

void DataChannel::onError(GObject*, GError* error, gpointer data) {
  // The error belongs to the signal's sender, so its text is copied before the work is posted.
  const std::string text = error && error->message ? error->message : "error";
  postChannel(data, [text](DataChannel& dc) {
    dc.emit({{"event", std::string("dataChannelError")}, {"message", text}});
  });
}

// Counts the message against the window before it leaves this thread, so that the gate
// closes behind the messages that filled it.
void DataChannel::onMessage(gpointer data, engine::ValueMap event, std::int64_t size) {
  // A strong reference is taken here because the gate needs the channel itself. It is then moved
  // into the posted work, so if it turns out to be the last one, the channel is destroyed on the
  // main loop. "credit" is added to the event only when the gate returns a positive number.
  auto dc = HandlerData<DataChannel>::lock(data);
  if (!dc) return;
  if (const std::int64_t credit = dc->gate_->occupy(dc.get(), size); credit > 0) {
    event["credit"] = credit;
  }
  event["event"] = std::string("dataChannelMessage");
  rtc::postToMain(
      [dc = std::move(dc), event = std::move(event)]() mutable { dc->emit(std::move(event)); });
}

void DataChannel::onText(GObject*, gchar* text, gpointer data) {
  std::string message = text ? text : "";
  // The size is taken before the text is moved away, as it would read 0 afterwards. It counts
  // bytes of UTF-8, not characters: a text of 5 letters with one "é" counts 6.
  const auto size = static_cast<std::int64_t>(message.size());
  onMessage(data, {{"binary", false}, {"data", std::move(message)}}, size);
}

void DataChannel::onData(GObject*, GBytes* bytes, gpointer data) {
  gsize size = 0;
  // Missing bytes leave the pointer null and the size 0, which gives an empty message. Otherwise
  // the range is copied, because the bytes belong to the signal's sender.
  const auto* raw = bytes ? static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size)) : nullptr;
  onMessage(data, {{"binary", true}, {"data", engine::Bytes(raw, raw + size)}},
            static_cast<std::int64_t>(size));
}

void DataChannel::onBufferedLow(GObject*, gpointer data) {
  postChannel(data, [](DataChannel& dc) {
    dc.emit({{"event", std::string("bufferedAmountLow")},
             {"bufferedAmount", static_cast<std::int64_t>(dc.bufferedAmount())}});
  });
}

}  // namespace plugins::webrtc
