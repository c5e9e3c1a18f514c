#include "plugins/video_player_plugin.h"

#include <gst/gst.h>

#include <cstdint>

#include "engine/texture_registry.h"

namespace plugins {

namespace {

constexpr const char* kVideoEventMethod = "onEvent";
constexpr const char* kVideoFrameCaps = "video/x-raw,format=BGRx";
constexpr gint64 kNanosPerMilli = 1000000;

std::string videoErrorText(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  g_clear_error(&error);
  return text;
}

// Only local files and the web: playbin would also open fd://, appsrc:// and the like.
std::string videoSourceUri(const std::string& source, std::string& why) {
  if (g_path_is_absolute(source.c_str())) {
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(source.c_str(), &error);
    if (!uri) {
      why = videoErrorText(error, "not a file path");
      return "";
    }
    std::string out = uri;
    g_free(uri);
    return out;
  }
  if (g_str_has_prefix(source.c_str(), "http://") || g_str_has_prefix(source.c_str(), "https://"))
    return source;
  why = "not an absolute path or an http(s) address";
  return "";
}

}  // namespace

struct VideoPlayerPlugin::Video {
  VideoPlayerPlugin* plugin = nullptr;
  std::int64_t id = 0;
  GstElement* pipeline = nullptr;
  guint busWatch = 0;
  bool initialized = false;
  std::map<std::string, std::string> headers;
  std::shared_ptr<engine::PixelTexture> texture;

  ~Video() {
    if (busWatch) g_source_remove(busWatch);
    if (pipeline) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(pipeline);
    }
  }

  gint64 queryMillis(bool duration) const {
    gint64 value = -1;
    const bool ok = duration ? gst_element_query_duration(pipeline, GST_FORMAT_TIME, &value)
                             : gst_element_query_position(pipeline, GST_FORMAT_TIME, &value);
    return ok && value >= 0 ? value / kNanosPerMilli : -1;
  }

  // Runs on a streaming thread: the frame of a sample goes into the texture.
  static GstFlowReturn takeSample(GstElement* sink, const char* signal, Video* self) {
    GstSample* sample = nullptr;
    g_signal_emit_by_name(sink, signal, &sample);
    if (!sample) return GST_FLOW_OK;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    int width = 0, height = 0;
    if (caps && gst_caps_get_size(caps) > 0) {
      const GstStructure* s = gst_caps_get_structure(caps, 0);
      gst_structure_get_int(s, "width", &width);
      gst_structure_get_int(s, "height", &height);
    }
    GstMapInfo map;
    if (buffer && width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      const int stride = static_cast<int>(map.size / height);
      if (stride >= width * 4) self->texture->pushFrame(width, height, stride, map.data);
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
  }
  static GstFlowReturn onSample(GstElement* sink, gpointer data) {
    return takeSample(sink, "pull-sample", static_cast<Video*>(data));
  }
  static GstFlowReturn onPreroll(GstElement* sink, gpointer data) {
    return takeSample(sink, "pull-preroll", static_cast<Video*>(data));
  }

  // souphttpsrc (and any source with the property) sends the headers with its requests.
  static void onSourceSetup(GstElement*, GstElement* source, gpointer data) {
    auto* self = static_cast<Video*>(data);
    if (self->headers.empty() ||
        !g_object_class_find_property(G_OBJECT_GET_CLASS(source), "extra-headers"))
      return;
    GstStructure* extra = gst_structure_new_empty("extra-headers");
    for (const auto& [name, value] : self->headers) {
      gst_structure_set(extra, name.c_str(), G_TYPE_STRING, value.c_str(), nullptr);
    }
    g_object_set(source, "extra-headers", extra, nullptr);
    gst_structure_free(extra);
  }

  static gboolean onBus(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<Video*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_ASYNC_DONE:
        if (!self->initialized) {
          self->initialized = true;
          auto frame = self->texture->frame();
          self->plugin->sendEvent(self->id, {{"event", std::string("initialized")},
                                             {"duration", self->queryMillis(true)},
                                             {"width", std::int64_t(frame ? frame->width : 0)},
                                             {"height", std::int64_t(frame ? frame->height : 0)}});
        }
        break;
      case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const std::string text = videoErrorText(error, "playback failed");
        gst_element_set_state(self->pipeline, GST_STATE_NULL);
        self->plugin->sendEvent(self->id, {{"event", std::string("error")}, {"message", text}});
        break;
      }
      case GST_MESSAGE_EOS:
        self->plugin->sendEvent(self->id, {{"event", std::string("completed")}});
        break;
      default:
        break;
    }
    return G_SOURCE_CONTINUE;
  }
};

VideoPlayerPlugin::VideoPlayerPlugin(std::shared_ptr<engine::Messenger> messenger,
                                     std::string audioSink)
    : channel_(std::move(messenger), kVideoPlayerChannel, engine::Side::Platform),
      audioSink_(std::move(audioSink)) {
  channel_.setMethodCallHandler(
      [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> responder) {
        handle(call, std::move(responder));
      });
}

VideoPlayerPlugin::~VideoPlayerPlugin() {
  for (auto& [id, video] : videos_) engine::TextureRegistry::instance().unregisterTexture(id);
  videos_.clear();
}

void VideoPlayerPlugin::sendEvent(std::int64_t textureId, engine::ValueMap event) {
  event["textureId"] = textureId;
  channel_.invokeMethod(kVideoEventMethod, engine::Value(std::move(event)));
}

void VideoPlayerPlugin::handle(const engine::MethodCall& call,
                               std::shared_ptr<engine::Responder> responder) {
  if (call.method == "create") {
    create(call.arguments, *responder);
    return;
  }
  const std::int64_t id = call.arguments["textureId"].asInt(-1);
  auto it = videos_.find(id);
  if (it == videos_.end()) {
    if (call.method == "dispose") {
      responder->success();
    } else {
      responder->error("unknown_texture", "no video with that texture id");
    }
    return;
  }
  Video& video = *it->second;
  if (call.method == "play") {
    gst_element_set_state(video.pipeline, GST_STATE_PLAYING);
    responder->success();
  } else if (call.method == "pause") {
    gst_element_set_state(video.pipeline, GST_STATE_PAUSED);
    responder->success();
  } else if (call.method == "seekTo") {
    const gint64 ms = std::max<std::int64_t>(0, call.arguments["position"].asInt(0));
    const bool ok = gst_element_seek_simple(
        video.pipeline, GST_FORMAT_TIME,
        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT), ms * kNanosPerMilli);
    if (ok) {
      responder->success();
    } else {
      responder->error("seek_failed", "the video cannot seek now");
    }
  } else if (call.method == "position") {
    responder->success(engine::Value(std::int64_t(video.queryMillis(false))));
  } else if (call.method == "duration") {
    responder->success(engine::Value(std::int64_t(video.queryMillis(true))));
  } else if (call.method == "dispose") {
    dispose(id);
    responder->success();
  } else {
    responder->notImplemented();
  }
}

void VideoPlayerPlugin::create(const engine::Value& arguments, engine::Responder& responder) {
  GError* initError = nullptr;
  if (!gst_init_check(nullptr, nullptr, &initError)) {
    responder.error("gstreamer", videoErrorText(initError, "GStreamer cannot start"));
    return;
  }
  std::string why;
  const std::string uri = videoSourceUri(arguments["source"].asString(), why);
  if (uri.empty()) {
    responder.error("bad_source", why);
    return;
  }
  auto video = std::make_unique<Video>();
  video->plugin = this;
  if (arguments["headers"].isMap()) {
    for (const auto& [name, value] : arguments["headers"].asMap()) {
      video->headers[name] = value.asString();
    }
  }
  video->pipeline = gst_element_factory_make("playbin", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  GError* sinkError = nullptr;
  GstElement* audio = gst_parse_bin_from_description(audioSink_.c_str(), TRUE, &sinkError);
  g_clear_error(&sinkError);
  if (!video->pipeline || !sink) {
    if (sink) gst_object_unref(sink);
    if (audio) gst_object_unref(audio);
    responder.error("gstreamer", "playbin or appsink is missing");
    return;
  }
  GstCaps* caps = gst_caps_from_string(kVideoFrameCaps);
  g_object_set(sink, "caps", caps, "emit-signals", TRUE, "sync", TRUE, "max-buffers", 2u, "drop",
               TRUE, nullptr);
  gst_caps_unref(caps);
  g_signal_connect(sink, "new-sample", G_CALLBACK(&Video::onSample), video.get());
  g_signal_connect(sink, "new-preroll", G_CALLBACK(&Video::onPreroll), video.get());
  g_object_set(video->pipeline, "uri", uri.c_str(), "video-sink", sink, nullptr);
  if (audio) g_object_set(video->pipeline, "audio-sink", audio, nullptr);
  g_signal_connect(video->pipeline, "source-setup", G_CALLBACK(&Video::onSourceSetup),
                   video.get());
  video->texture = std::make_shared<engine::PixelTexture>();
  video->id = engine::TextureRegistry::instance().registerTexture(video->texture);
  GstBus* bus = gst_element_get_bus(video->pipeline);
  video->busWatch = gst_bus_add_watch(bus, &Video::onBus, video.get());
  gst_object_unref(bus);
  const std::int64_t id = video->id;
  videos_[id] = std::move(video);
  // Paused: the first frame is decoded and shown, playback waits for "play".
  if (gst_element_set_state(videos_[id]->pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
    // The bus carries the reason; "error" follows as an event.
  }
  responder.success(engine::Value(engine::ValueMap{{"textureId", id}}));
}

void VideoPlayerPlugin::dispose(std::int64_t textureId) {
  engine::TextureRegistry::instance().unregisterTexture(textureId);
  videos_.erase(textureId);
}

void videoPlayerPluginRegister(engine::Registrar& registrar) {
  registrar.keepAlive(std::make_shared<VideoPlayerPlugin>(registrar.messenger()));
}

}  // namespace plugins
