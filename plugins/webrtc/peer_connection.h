// One W3C peer connection on GStreamer's webrtcbin, in a pipeline of its own. Senders are
// appsrc → encoder → payloader branches fed by a local track (replaceTrack swaps the track,
// the branch and the negotiation stay); remote RTP is decoded into remote tracks. Every
// webrtcbin callback arrives on one of its threads and is posted to the main loop before
// it reaches the owner. Main thread only, except where noted.
#pragma once

#include <gst/gst.h>
#include <gst/sdp/sdp.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/value.h"
#include "plugins/rtc/media.h"
#include "plugins/webrtc/handler_data.h"
#include "plugins/webrtc/receive_gate.h"

namespace plugins::webrtc {

// What the application set for every connection.
struct EngineSettings {
  std::string audioOutput;                   // "none": remote sound is dropped
  std::vector<std::string> iceLocalAddresses;  // empty: libnice picks the interfaces
};

// ICE servers of a W3C configuration, turned into webrtcbin's URIs. Only the TURN URI
// carries the credential: it is never logged.
struct IceServers {
  std::string stunUri;                 // stun://host:port, the first STUN server
  std::vector<std::string> turnUris;   // turn(s)://user:credential@host:port[?transport=]
};
IceServers parseIceServers(const engine::Value& configuration);

class DataChannel;

class PeerConnection : public std::enable_shared_from_this<PeerConnection> {
 public:
  // Events for the application, on the main thread: {event, ...}.
  using EventSink = std::function<void(engine::ValueMap)>;
  // Remote tracks and data channels the connection made, for the plugin's tables.
  using TrackSink = std::function<void(std::shared_ptr<rtc::MediaTrack>)>;
  using ChannelSink = std::function<void(std::shared_ptr<DataChannel>)>;
  // An answer to an asynchronous request: a value or an error text.
  using Reply = std::function<void(bool ok, engine::Value value, std::string error)>;

  static std::shared_ptr<PeerConnection> create(std::string id, const engine::Value& configuration,
                                                const EngineSettings& settings, EventSink events,
                                                TrackSink tracks, ChannelSink channels,
                                                std::string& why);
  ~PeerConnection();

  const std::string& id() const { return id_; }

  void createOffer(const engine::Value& constraints, Reply reply);
  void createAnswer(const engine::Value& constraints, Reply reply);
  void setLocalDescription(const engine::Value& description, Reply reply);
  void setRemoteDescription(const engine::Value& description, Reply reply);
  engine::Value localDescription() const { return descriptionOf("local-description"); }
  engine::Value remoteDescription() const { return descriptionOf("remote-description"); }
  bool addCandidate(const engine::Value& candidate, std::string& why);
  void getStats(Reply reply);

  // A sender for `track`, its id; "" with `why` when the branch cannot be built.
  // `codec`: "VP8" (default) or "H264" for video; audio is Opus.
  std::string addTrack(std::shared_ptr<rtc::MediaTrack> track,
                       const std::vector<std::string>& streamIds, const std::string& codec,
                       std::string& why);
  // Swaps the sender's track (null: sends nothing) without renegotiation.
  bool replaceTrack(const std::string& senderId, std::shared_ptr<rtc::MediaTrack> track,
                    std::string& why);
  engine::ValueList senders() const;

  std::shared_ptr<DataChannel> createDataChannel(const std::string& label,
                                                 const engine::Value& options, std::string& why);

  // Stops the pipeline and frees every element; later events are dropped.
  void close();
  bool closed() const { return pipeline_ == nullptr; }

 private:
  struct Sender;
  struct Remote;
  PeerConnection(std::string id, EventSink events, TrackSink tracks, ChannelSink channels);
  bool build(const engine::Value& configuration, const EngineSettings& settings,
             std::string& why);
  void describe(bool offer, const engine::Value& constraints, Reply reply);
  engine::Value descriptionOf(const char* property) const;
  void setDescription(bool local, const engine::Value& description, Reply reply);
  void adoptRemotePayloadTypes();
  void linkSenders(const GstSDPMessage* offer);
  void emit(engine::ValueMap event);
  void post(std::function<void(PeerConnection&)> work);
  void addRemoteTrack(GstPad* pad);
  std::string midForLine(guint mline) const;
  int lineForMid(const std::string& mid) const;
  void watchIceTransports();
  void updateIceConnectionState();

  static void onNegotiationNeeded(GstElement*, gpointer);
  static void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer);
  static void onStateNotify(GstElement*, GParamSpec* spec, gpointer);
  static void onPadAdded(GstElement*, GstPad* pad, gpointer);
  static void onDataChannel(GstElement*, GObject* channel, gpointer);
  static void onIceTransportState(GObject*, GParamSpec*, gpointer);

  std::string id_;
  EventSink events_;
  TrackSink trackSink_;
  ChannelSink channelSink_;
  EngineSettings settings_;
  GstElement* pipeline_ = nullptr;
  GstElement* webrtcbin_ = nullptr;
  HandlerData<PeerConnection>* self_ = nullptr;
  std::vector<std::unique_ptr<Sender>> senders_;
  std::vector<std::shared_ptr<rtc::MediaTrack>> remoteTracks_;
  // The media of each SSRC the descriptions name; none after a description was set.
  std::shared_ptr<const std::map<std::int64_t, std::string>> ssrcKinds_;
  std::vector<std::shared_ptr<DataChannel>> channels_;
  // Every ICE transport in use (media and data): webrtcbin's own ice-connection-state
  // leaves the data channel's out.
  std::vector<GObject*> iceTransports_;
  std::string iceConnectionState_ = "new";
  std::shared_ptr<ReceiveGate> receiveGate_ = std::make_shared<ReceiveGate>();
  int nextSender_ = 1;
};

// W3C's iceConnectionState of a connection whose ICE transports are in `states` (their
// nicks: new, checking, connected, completed, failed, disconnected, closed).
std::string collateIceStates(const std::vector<std::string>& states);

// A W3C data channel on webrtcbin's. Events go to the owner's event sink on the main loop.
// With a receive window (see ReceiveGate) each message event carries "credit", the bytes it
// holds until release(); closing or detaching frees them all.
class DataChannel : public std::enable_shared_from_this<DataChannel> {
 public:
  using EventSink = std::function<void(engine::ValueMap)>;
  // Takes a reference to `channel`; `gate` is its connection's.
  static std::shared_ptr<DataChannel> wrap(GObject* channel, EventSink events,
                                           std::shared_ptr<ReceiveGate> gate);
  ~DataChannel();

  const std::string& id() const { return id_; }
  std::string label() const;
  int streamId() const;
  std::string readyState() const;
  std::uint64_t bufferedAmount() const;
  void setBufferedAmountLowThreshold(std::uint64_t threshold);
  bool sendText(const std::string& text, std::string& why);
  bool sendBinary(const engine::Bytes& data, std::string& why);
  // 0: no window, messages are handed on as they come.
  void setReceiveWindow(std::int64_t bytes) { gate_->setWindow(this, bytes); }
  void release(std::int64_t bytes) { gate_->release(this, bytes); }
  void close();
  // Stops events (the connection is going).
  void detach();
  engine::ValueMap describe() const;

 private:
  DataChannel() = default;
  void emit(engine::ValueMap event);
  static void onMessage(gpointer data, engine::ValueMap event, std::int64_t size);
  static void onOpen(GObject*, gpointer);
  static void onClose(GObject*, gpointer);
  static void onError(GObject*, GError*, gpointer);
  static void onText(GObject*, gchar* text, gpointer);
  static void onData(GObject*, GBytes* data, gpointer);
  static void onBufferedLow(GObject*, gpointer);

  std::string id_;
  GObject* channel_ = nullptr;
  EventSink events_;
  std::shared_ptr<ReceiveGate> gate_;
  HandlerData<DataChannel>* self_ = nullptr;
};

}  // namespace plugins::webrtc
