#include "plugins/livekit/livekit_plugin.h"

#include <gst/gst.h>

#include "plugins/livekit/room_session.h"
#include "plugins/rtc/channel_replies.h"
#include "plugins/rtc/media.h"
#include "plugins/rtc/video_renderer.h"
#include "plugins/webrtc/peer_connection.h"

namespace plugins {

namespace {

constexpr const char* kRoomEventMethod = "onEvent";

using rtc::answerWith;
using rtc::texts;

livekit::CameraOptions cameraOptions(const engine::Value& v) {
  livekit::CameraOptions o;
  o.capture.width = int(v["width"].asInt(o.capture.width));
  o.capture.height = int(v["height"].asInt(o.capture.height));
  o.capture.frameRate = int(v["frameRate"].asInt(o.capture.frameRate));
  if (v["facingMode"].isString()) o.capture.facingMode = v["facingMode"].asString();
  if (v["deviceId"].isString()) o.capture.deviceId = v["deviceId"].asString();
  o.maxBitrate = int(v["maxBitrate"].asInt(o.maxBitrate));
  return o;
}

}  // namespace

struct LiveKitPlugin::Renderer {
  rtc::VideoRenderer renderer;
  std::string roomId;
  std::string trackSid;
};

LiveKitPlugin::LiveKitPlugin(std::shared_ptr<engine::Messenger> messenger)
    : channel_(std::move(messenger), kLiveKitChannel, engine::Side::Platform),
      settings_(std::make_unique<webrtc::EngineSettings>()),
      capture_(std::make_unique<rtc::MediaCapture>("")) {
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  channel_.setMethodCallHandler(
      [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> responder) {
        handle(call, std::move(responder));
      });
}

LiveKitPlugin::~LiveKitPlugin() {
  renderers_.clear();
  for (auto& [id, room] : rooms_) room->disconnect();
  rooms_.clear();
}

std::size_t LiveKitPlugin::openCaptureDevices() const { return capture_->openDevices(); }

void LiveKitPlugin::sendEvent(engine::ValueMap event) {
  channel_.invokeMethod(kRoomEventMethod, engine::Value(std::move(event)));
}

void LiveKitPlugin::onRoomEvent(engine::ValueMap event) {
  const std::string name = event["event"].asString();
  // A renderer of a track that went away shows nothing more.
  if (name == "trackUnsubscribed" || name == "trackUnpublished" ||
      name == "participantDisconnected" || name == "disconnected") {
    const std::string roomId = event["roomId"].asString();
    auto room = rooms_.find(roomId);
    for (auto& [id, r] : renderers_) {
      if (r->roomId != roomId || r->trackSid.empty()) continue;
      if (room == rooms_.end() || !room->second->remoteTrack(r->trackSid)) {
        r->renderer.setSource(nullptr);
      }
    }
  }
  sendEvent(std::move(event));
}

void LiveKitPlugin::handle(const engine::MethodCall& call, Responder responder) {
  const engine::Value& args = call.arguments;
  const std::string& method = call.method;
  if (method == "configure") {
    if (args.has("mediaCaptureSource"))
      capture_->setCaptureSource(args["mediaCaptureSource"].asString());
    if (args.has("audioOutput")) {
      settings_->audioOutput = args["audioOutput"].asString();
      capture_->setAudioOutput(settings_->audioOutput);
    }
    if (args.has("iceLocalAddresses"))
      settings_->iceLocalAddresses = texts(args["iceLocalAddresses"]);
    return responder->success();
  }
  if (method == "connect") return connect(args, responder);
  if (handleRenderer(method, args, responder)) return;

  auto it = rooms_.find(args["roomId"].asString());
  if (it == rooms_.end()) {
    if (method == "dispose" || method == "disconnect") return responder->success();
    return responder->error("unknown_room", "no room with that id");
  }
  livekit::RoomSession& room = *it->second;
  if (method == "disconnect") {
    room.disconnect();
    responder->success();
  } else if (method == "dispose") {
    auto keep = it->second;
    rooms_.erase(it);
    keep->disconnect();
    responder->success();
  } else if (method == "getSnapshot") {
    responder->success(room.snapshot());
  } else if (method == "setMicrophoneEnabled") {
    room.setSourceEnabled("microphone", args["enabled"].asBool(), args["deviceId"].asString(), {},
                          answerWith(responder, "microphone_failed"));
  } else if (method == "setCameraEnabled") {
    room.setSourceEnabled("camera", args["enabled"].asBool(), args["deviceId"].asString(),
                          cameraOptions(args), answerWith(responder, "camera_failed"));
  } else if (method == "publishData") {
    const engine::Value& data = args["data"];
    engine::Bytes bytes = data.isBytes()
                              ? data.asBytes()
                              : engine::Bytes(data.asString().begin(), data.asString().end());
    room.publishData(bytes, args["reliable"].asBool(true), args["topic"].asString(),
                     texts(args["destinationIdentities"]), answerWith(responder, "publish_failed"));
  } else if (method == "setSubscribed") {
    room.setSubscribed(args["trackSid"].asString(), args["subscribed"].asBool(true),
                       answerWith(responder, "subscription_failed"));
  } else if (method == "failTransportForTest") {
    room.failTransportForTest();
    responder->success();
  } else {
    responder->notImplemented();
  }
}

void LiveKitPlugin::connect(const engine::Value& args, Responder& responder) {
  livekit::ConnectOptions o;
  o.url = args["url"].asString();
  o.token = args["token"].asString();
  const engine::Value& options = args["options"];
  o.signal.autoSubscribe = options["autoSubscribe"].asBool(true);
  o.signal.adaptiveStream = options["adaptiveStream"].asBool(true);
  o.dynacast = options["dynacast"].asBool(true);
  if (options["audioTrackName"].isString()) o.audioTrackName = options["audioTrackName"].asString();
  o.rtcConfiguration = options["rtcConfiguration"];
  o.audio.noiseSuppression = options["noiseSuppression"].asBool(true);
  o.audio.autoGainControl = options["autoGainControl"].asBool(true);
  o.audio.echoCancellation = options["echoCancellation"].asBool(true);
  const engine::Value& fast = args["fastConnect"];
  o.microphone = fast["microphone"].asBool(false);
  o.microphoneDevice = fast["microphoneDeviceId"].asString();
  o.camera = fast["camera"].asBool(false);
  o.cameraOptions = cameraOptions(fast["cameraOptions"]);
  if (o.url.empty() || o.token.empty()) {
    return responder->error("connect_failed", "a server address and a token are needed");
  }
  // The app may name the room, so that events that come before the answer reach it.
  std::string id = args["roomId"].asString();
  if (id.empty()) id = "room-" + std::to_string(nextRoom_++);
  if (rooms_.count(id)) return responder->error("connect_failed", "the room is in use");
  auto room = livekit::RoomSession::create(
      id, *capture_, *settings_, [this](engine::ValueMap event) { onRoomEvent(std::move(event)); });
  rooms_[id] = room;
  room->connect(std::move(o),
                [this, id, responder](bool ok, engine::Value value, std::string error) {
                  if (ok) return responder->success(std::move(value));
                  // A room that never joined is not kept.
                  rooms_.erase(id);
                  responder->error("connect_failed", error);
                });
}

bool LiveKitPlugin::handleRenderer(const std::string& method, const engine::Value& args,
                                   Responder& responder) {
  if (method == "createVideoRenderer") {
    auto r = std::make_unique<Renderer>();
    const std::int64_t id = r->renderer.textureId();
    renderers_[id] = std::move(r);
    responder->success(engine::ValueMap{{"textureId", id}});
    return true;
  }
  if (method.rfind("videoRenderer", 0) != 0) return false;
  auto it = renderers_.find(args["textureId"].asInt(-1));
  if (it == renderers_.end()) {
    if (method == "videoRendererDispose") {
      responder->success();
    } else {
      responder->error("unknown_texture", "no renderer with that texture id");
    }
    return true;
  }
  Renderer& r = *it->second;
  if (method == "videoRendererSetTrack") {
    std::shared_ptr<rtc::MediaTrack> track;
    if (!args["trackSid"].isNull()) {
      auto room = rooms_.find(args["roomId"].asString());
      track =
          room == rooms_.end() ? nullptr : room->second->remoteTrack(args["trackSid"].asString());
      if (!track) {
        responder->error("unknown_track", "no subscribed track with that sid");
        return true;
      }
      r.roomId = args["roomId"].asString();
      r.trackSid = args["trackSid"].asString();
    } else {
      r.roomId.clear();
      r.trackSid.clear();
    }
    r.renderer.setSource(track);
    responder->success();
  } else if (method == "videoRendererSetView") {
    const int width = int(args["width"].asInt(0));
    const int height = int(args["height"].asInt(0));
    r.renderer.setTargetSize(
        width, height,
        args["fit"].asString() == "cover" ? rtc::FitMode::Cover : rtc::FitMode::Contain);
    auto room = rooms_.find(r.roomId);
    if (room != rooms_.end() && !r.trackSid.empty()) {
      room->second->setTrackView(r.trackSid, width, height, args["visible"].asBool(true));
    }
    responder->success();
  } else if (method == "videoRendererDispose") {
    renderers_.erase(it);
    responder->success();
  } else {
    responder->notImplemented();
  }
  return true;
}

void liveKitPluginRegister(engine::Registrar& registrar) {
  registrar.keepAlive(std::make_shared<LiveKitPlugin>(registrar.messenger()));
}

}  // namespace plugins
