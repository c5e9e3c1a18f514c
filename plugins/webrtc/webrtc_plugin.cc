#include "plugins/webrtc/webrtc_plugin.h"

#include <gst/gst.h>

#include <algorithm>

#include "plugins/rtc/channel_replies.h"
#include "plugins/rtc/desktop_capture.h"
#include "plugins/rtc/desktop_portal.h"
#include "plugins/rtc/desktop_sources.h"
#include "plugins/rtc/media.h"
#include "plugins/rtc/video_renderer.h"
#include "plugins/webrtc/device_list.h"
#include "plugins/webrtc/peer_connection.h"

namespace plugins {

namespace {

using rtc::answerWith;
using rtc::texts;

constexpr const char* kEventMethod = "onEvent";

engine::ValueMap trackValue(const rtc::MediaTrack& track) {
  return {{"id", track.id()},
          {"kind", std::string(rtc::trackKindName(track.kind()))},
          {"label", track.label()},
          {"enabled", track.enabled()}};
}

}  // namespace

WebRtcPlugin::WebRtcPlugin(std::shared_ptr<engine::Messenger> messenger)
    : channel_(std::move(messenger), kWebRtcChannel, engine::Side::Platform),
      settings_(std::make_unique<webrtc::EngineSettings>()),
      capture_(std::make_unique<rtc::MediaCapture>("")),
      devices_(std::make_unique<webrtc::DeviceList>([this](engine::ValueList devices) {
        sendEvent({{"event", std::string("deviceChange")}, {"devices", std::move(devices)}});
      })),
      desktop_(std::make_unique<rtc::DesktopSources>(
          [this](engine::ValueMap event) { sendEvent(std::move(event)); })) {
  if (!gst_is_initialized()) gst_init(nullptr, nullptr);
  channel_.setMethodCallHandler(
      [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> responder) {
        handle(call, std::move(responder));
      });
}

WebRtcPlugin::~WebRtcPlugin() {
  desktop_.reset();
  renderers_.clear();
  for (auto& [id, peer] : peers_) peer->close();
  peers_.clear();
  channels_.clear();
  for (auto& [id, track] : tracks_) track->stop();
  tracks_.clear();
}

void WebRtcPlugin::sendEvent(engine::ValueMap event) {
  channel_.invokeMethod(kEventMethod, engine::Value(std::move(event)));
}

void WebRtcPlugin::handle(const engine::MethodCall& call, Responder responder) {
  const engine::Value& args = call.arguments;
  if (call.method == "configure") {
    if (args.has("mediaCaptureSource")) {
      capture_->setCaptureSource(args["mediaCaptureSource"].asString());
      devices_->setCaptureSource(args["mediaCaptureSource"].asString());
    }
    if (args.has("audioOutput")) settings_->audioOutput = args["audioOutput"].asString();
    if (args.has("iceLocalAddresses")) settings_->iceLocalAddresses = texts(args["iceLocalAddresses"]);
    responder->success();
    return;
  }
  if (handleDevices(call.method, args, responder) || handlePeer(call.method, args, responder) ||
      handleMedia(call.method, args, responder) ||
      handleChannel(call.method, args, responder) || handleDesktop(call.method, args, responder) ||
      handleRenderer(call.method, args, responder)) {
    return;
  }
  responder->notImplemented();
}

// ---------------------------------------------------------------------------------------

bool WebRtcPlugin::handleDevices(const std::string& method, const engine::Value& args,
                                 Responder& responder) {
  if (method == "enumerateDevices") {
    responder->success(devices_->devices());
  } else if (method == "addTestDevice") {
    responder->success(devices_->addTestDevice(args["kind"].asString(), args["deviceId"].asString(),
                                               args["label"].asString()));
  } else if (method == "removeTestDevice") {
    responder->success(devices_->removeTestDevice(args["deviceId"].asString()));
  } else {
    return false;
  }
  return true;
}

void WebRtcPlugin::createPeer(const engine::Value& args, Responder& responder) {
  const std::string id = "pc-" + std::to_string(nextPeer_++);
  std::string why;
  auto peer = webrtc::PeerConnection::create(
      id, args["configuration"], *settings_,
      [this](engine::ValueMap event) { sendEvent(std::move(event)); },
      [this](std::shared_ptr<rtc::MediaTrack> track) { tracks_[track->id()] = track; },
      [this, id](std::shared_ptr<webrtc::DataChannel> channel) {
        channels_[channel->id()] = channel;
        channelPeers_[channel->id()] = id;
      },
      why);
  if (!peer) {
    responder->error("create_failed", why);
    return;
  }
  peers_[id] = peer;
  responder->success(engine::ValueMap{{"peerConnectionId", id}});
}

void WebRtcPlugin::closePeer(const std::string& id) {
  auto it = peers_.find(id);
  if (it == peers_.end()) return;
  it->second->close();
  peers_.erase(it);
  for (auto c = channelPeers_.begin(); c != channelPeers_.end();) {
    if (c->second == id) {
      channels_.erase(c->first);
      c = channelPeers_.erase(c);
    } else {
      ++c;
    }
  }
  // Remote tracks of the connection ended with it.
  for (auto t = tracks_.begin(); t != tracks_.end();) {
    t = t->second->ended() ? tracks_.erase(t) : std::next(t);
  }
}

bool WebRtcPlugin::handlePeer(const std::string& method, const engine::Value& args,
                              Responder& responder) {
  if (method == "createPeerConnection") {
    createPeer(args, responder);
    return true;
  }
  static const char* const kPeerMethods[] = {
      "createOffer", "createAnswer", "setLocalDescription", "setRemoteDescription",
      "getLocalDescription", "getRemoteDescription", "addCandidate", "restartIce", "getStats",
      "close", "addTrack", "replaceTrack", "getSenders", "createDataChannel"};
  bool mine = false;
  for (const char* m : kPeerMethods) mine |= method == m;
  if (!mine) return false;

  const std::string id = args["peerConnectionId"].asString();
  auto it = peers_.find(id);
  if (it == peers_.end()) {
    if (method == "close") {
      responder->success();
    } else {
      responder->error("unknown_peer_connection", "no peer connection with that id");
    }
    return true;
  }
  webrtc::PeerConnection& pc = *it->second;
  std::string why;
  if (method == "createOffer") {
    pc.createOffer(args["constraints"], answerWith(responder, "create_offer_failed"));
  } else if (method == "createAnswer") {
    pc.createAnswer(args["constraints"], answerWith(responder, "create_answer_failed"));
  } else if (method == "setLocalDescription") {
    pc.setLocalDescription(args["description"], answerWith(responder, "set_description_failed"));
  } else if (method == "setRemoteDescription") {
    pc.setRemoteDescription(args["description"], answerWith(responder, "set_description_failed"));
  } else if (method == "getLocalDescription") {
    responder->success(pc.localDescription());
  } else if (method == "getRemoteDescription") {
    responder->success(pc.remoteDescription());
  } else if (method == "addCandidate") {
    if (pc.addCandidate(args["candidate"], why)) {
      responder->success();
    } else {
      responder->error("add_candidate_failed", why);
    }
  } else if (method == "restartIce") {
    responder->error("not_supported", "this engine cannot restart ICE");
  } else if (method == "getStats") {
    pc.getStats(answerWith(responder, "get_stats_failed"));
  } else if (method == "close") {
    closePeer(id);
    responder->success();
  } else if (method == "addTrack") {
    auto track = tracks_.find(args["trackId"].asString());
    const std::string sender =
        track == tracks_.end()
            ? std::string()
            : pc.addTrack(track->second, texts(args["streamIds"]), args["codec"].asString(), why);
    if (sender.empty()) {
      responder->error("add_track_failed", track == tracks_.end() ? "no such track" : why);
      return true;
    }
    for (const engine::Value& s : pc.senders()) {
      if (s["senderId"].asString() == sender) responder->success(s);
    }
  } else if (method == "replaceTrack") {
    std::shared_ptr<rtc::MediaTrack> track;
    if (!args["trackId"].isNull()) {
      auto t = tracks_.find(args["trackId"].asString());
      if (t == tracks_.end()) {
        responder->error("replace_track_failed", "no such track");
        return true;
      }
      track = t->second;
    }
    if (pc.replaceTrack(args["senderId"].asString(), track, why)) {
      responder->success();
    } else {
      responder->error("replace_track_failed", why);
    }
  } else if (method == "getSenders") {
    responder->success(pc.senders());
  } else if (method == "createDataChannel") {
    auto channel = pc.createDataChannel(args["label"].asString(), args["options"], why);
    if (!channel) {
      responder->error("create_data_channel_failed", why);
      return true;
    }
    channels_[channel->id()] = channel;
    channelPeers_[channel->id()] = id;
    responder->success(channel->describe());
  }
  return true;
}

// ---------------------------------------------------------------------------------------

void WebRtcPlugin::getUserMedia(const engine::Value& constraints, Responder& responder) {
  const engine::Value& audio = constraints["audio"];
  const engine::Value& video = constraints["video"];
  const bool wantAudio = audio.isMap() || audio.asBool(false);
  const bool wantVideo = video.isMap() || video.asBool(false);
  if (!wantAudio && !wantVideo) {
    responder->error("get_user_media_failed", "neither audio nor video was asked for");
    return;
  }
  std::string why;
  std::vector<std::shared_ptr<rtc::MediaTrack>> opened;
  if (wantAudio) {
    const std::string device = audio.isMap() ? audio["deviceId"].asString() : "";
    if (auto track = capture_->openAudio(device, why)) opened.push_back(track);
  }
  if (why.empty() && wantVideo) {
    if (auto track = capture_->openVideo(rtc::parseVideoConstraints(video), why)) {
      opened.push_back(track);
    }
  }
  if (!why.empty()) {
    for (auto& track : opened) track->stop();
    responder->error("get_user_media_failed", why);
    return;
  }
  answerStream(opened, responder);
}

void WebRtcPlugin::answerStream(const std::vector<std::shared_ptr<rtc::MediaTrack>>& opened,
                                Responder& responder) {
  gchar* uuid = g_uuid_string_random();
  const std::string streamId = uuid;
  g_free(uuid);
  engine::ValueList list;
  for (auto& track : opened) {
    tracks_[track->id()] = track;
    streams_[streamId].push_back(track->id());
    list.push_back(trackValue(*track));
  }
  responder->success(engine::ValueMap{{"streamId", streamId}, {"tracks", std::move(list)}});
}

bool WebRtcPlugin::handleMedia(const std::string& method, const engine::Value& args,
                               Responder& responder) {
  if (method == "getUserMedia") {
    getUserMedia(args["constraints"], responder);
    return true;
  }
  if (method == "streamDispose") {
    auto it = streams_.find(args["streamId"].asString());
    if (it != streams_.end()) {
      for (const std::string& id : it->second) {
        auto t = tracks_.find(id);
        if (t == tracks_.end()) continue;
        t->second->stop();
        tracks_.erase(t);
      }
      streams_.erase(it);
    }
    responder->success();
    return true;
  }
  if (method != "mediaStreamTrackSetEnabled" && method != "trackStop" &&
      method != "mediaStreamTrackSwitchCamera") {
    return false;
  }
  auto it = tracks_.find(args["trackId"].asString());
  if (it == tracks_.end()) {
    responder->error("unknown_track", "no track with that id");
    return true;
  }
  if (method == "mediaStreamTrackSetEnabled") {
    it->second->setEnabled(args["enabled"].asBool(true));
    responder->success();
  } else if (method == "trackStop") {
    it->second->stop();
    responder->success();
  } else {
    responder->success(it->second->switchCamera());
  }
  return true;
}

bool WebRtcPlugin::handleDesktop(const std::string& method, const engine::Value& args,
                                 Responder& responder) {
  if (method == "getDesktopSources" || method == "updateDesktopSources") {
    auto reply = answerWith(responder, "desktop_sources_failed");
    if (method == "getDesktopSources") {
      desktop_->get(texts(args["types"]), std::move(reply));
    } else {
      desktop_->update(texts(args["types"]), std::move(reply));
    }
    return true;
  }
  if (method != "getDisplayMedia") return false;
  const rtc::DisplayConstraints c = rtc::parseDisplayConstraints(args["constraints"]);
  if (rtc::DesktopSources::isPortalSource(c.sourceId)) {
    // Answered once the portal's dialog is done; never after the engine is gone.
    desktop_->openCast(c.sourceId, [this, responder, c](std::shared_ptr<rtc::PortalCast> cast,
                                                        std::string why) mutable {
      auto track = cast
                       ? capture_->openVideoSource("display:" + cast->session(),
                                                   rtc::portalSourceDescription(*cast, c.frameRate),
                                                   c.sourceId, why, cast)
                       : nullptr;
      if (!track) return responder->error("get_display_media_failed", why);
      answerStream({track}, responder);
    });
    return true;
  }
  rtc::CaptureTarget target;
  std::string why;
  if (!rtc::DesktopSources::targetOf(c.sourceId, target, why)) {
    responder->error("get_display_media_failed", why);
    return true;
  }
  auto track = capture_->openVideoSource(
      "display:" + c.sourceId + "@" + std::to_string(c.frameRate),
      rtc::displaySourceDescription(target, c.frameRate), c.sourceId, why);
  if (!track) {
    responder->error("get_display_media_failed", why);
    return true;
  }
  answerStream({track}, responder);
  return true;
}

// ---------------------------------------------------------------------------------------

bool WebRtcPlugin::handleChannel(const std::string& method, const engine::Value& args,
                                 Responder& responder) {
  if (method.rfind("dataChannel", 0) != 0) return false;
  auto it = channels_.find(args["dataChannelId"].asString());
  if (it == channels_.end()) {
    responder->error("unknown_data_channel", "no data channel with that id");
    return true;
  }
  webrtc::DataChannel& dc = *it->second;
  std::string why;
  if (method == "dataChannelSend") {
    const engine::Value& data = args["data"];
    const bool ok = args["type"].asString() == "binary" || data.isBytes()
                        ? dc.sendBinary(data.asBytes(), why)
                        : dc.sendText(data.asString(), why);
    if (ok) {
      responder->success();
    } else {
      responder->error("send_failed", why);
    }
  } else if (method == "dataChannelGetBufferedAmount") {
    responder->success(static_cast<std::int64_t>(dc.bufferedAmount()));
  } else if (method == "dataChannelSetBufferedAmountLowThreshold") {
    dc.setBufferedAmountLowThreshold(static_cast<std::uint64_t>(args["threshold"].asInt(0)));
    responder->success();
  } else if (method == "dataChannelSetReceiveWindow") {
    dc.setReceiveWindow(std::max<std::int64_t>(0, args["bytes"].asInt(0)));
    responder->success();
  } else if (method == "dataChannelRelease") {
    dc.release(args["bytes"].asInt(0));
    responder->success();
  } else if (method == "dataChannelClose") {
    dc.close();
    responder->success();
  } else {
    responder->notImplemented();
  }
  return true;
}

bool WebRtcPlugin::handleRenderer(const std::string& method, const engine::Value& args,
                                  Responder& responder) {
  if (method == "createVideoRenderer") {
    auto renderer = std::make_unique<rtc::VideoRenderer>();
    const std::int64_t id = renderer->textureId();
    renderers_[id] = std::move(renderer);
    responder->success(engine::ValueMap{{"textureId", id}});
    return true;
  }
  if (method.rfind("videoRenderer", 0) != 0) return false;
  const std::int64_t id = args["textureId"].asInt(-1);
  auto it = renderers_.find(id);
  if (it == renderers_.end()) {
    if (method == "videoRendererDispose") {
      responder->success();
    } else {
      responder->error("unknown_texture", "no renderer with that texture id");
    }
    return true;
  }
  if (method == "videoRendererSetSource") {
    std::shared_ptr<rtc::MediaTrack> track;
    if (!args["trackId"].isNull()) {
      auto t = tracks_.find(args["trackId"].asString());
      if (t == tracks_.end()) {
        responder->error("unknown_track", "no track with that id");
        return true;
      }
      track = t->second;
    }
    it->second->setSource(track);
    responder->success();
  } else if (method == "videoRendererSetSize") {
    it->second->setTargetSize(static_cast<int>(args["width"].asInt(0)),
                              static_cast<int>(args["height"].asInt(0)),
                              args["fit"].asString() == "cover" ? rtc::FitMode::Cover
                                                                : rtc::FitMode::Contain);
    responder->success();
  } else if (method == "videoRendererDispose") {
    renderers_.erase(it);
    responder->success();
  } else {
    responder->notImplemented();
  }
  return true;
}

void webrtcPluginRegister(engine::Registrar& registrar) {
  registrar.keepAlive(std::make_shared<WebRtcPlugin>(registrar.messenger()));
}

}  // namespace plugins
