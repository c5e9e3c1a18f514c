#include "plugins/audio_player_plugin.h"

#include <gst/gst.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "plugins/media_source_headers.h"

namespace plugins {

namespace {

constexpr const char* kPlayerIdKey = "playerId";
constexpr const char* kSourceKey = "source";
constexpr const char* kPlaybackKey = "playback";
constexpr const char* kStateKey = "state";
constexpr const char* kMessageKey = "message";
constexpr const char* kHeadersKey = "headers";
constexpr const char* kPositionKey = "position";
constexpr const char* kDurationKey = "duration";
constexpr const char* kOnState = "onState";
constexpr const char* kCreate = "create";
constexpr const char* kPlay = "play";
constexpr const char* kStop = "stop";
constexpr const char* kRelease = "release";
constexpr const char* kStateQuery = "state";
constexpr const char* kInitialize = "initialize";
constexpr const char* kStart = "start";
constexpr const char* kSeek = "seek";
constexpr const char* kPositionQuery = "position";
constexpr const char* kDurationQuery = "duration";

// playbin's flags: decode sound only (a cover picture or video track is never opened) and
// keep its own volume control.
constexpr guint kPlayFlagAudio = 1u << 1;
constexpr guint kPlayFlagSoftVolume = 1u << 4;

constexpr const char* kIdle = "idle";
constexpr const char* kReady = "ready";
constexpr const char* kPlaying = "playing";
constexpr const char* kCompleted = "completed";
constexpr const char* kStopped = "stopped";
constexpr const char* kError = "error";

// Only local files and the web: playbin would also open fd://, appsrc:// and the like.
constexpr const char* kAllowedSchemes[] = {"file", "http", "https"};

std::string takeErrorMessage(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  g_clear_error(&error);
  return text;
}

// The URI of `source`, or "" with `why` set.
std::string sourceUri(const std::string& source, std::string& why) {
  if (source.empty()) {
    why = "no source";
    return "";
  }
  if (g_path_is_absolute(source.c_str())) {
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(source.c_str(), &error);
    if (!uri) {
      why = takeErrorMessage(error, "not a file path");
      return "";
    }
    std::string out = uri;
    g_free(uri);
    return out;
  }
  if (gst_uri_is_valid(source.c_str())) {
    gchar* scheme = gst_uri_get_protocol(source.c_str());
    bool allowed = false;
    for (const char* s : kAllowedSchemes) allowed = allowed || g_ascii_strcasecmp(scheme, s) == 0;
    g_free(scheme);
    if (allowed) return source;
  }
  why = "not an absolute path or a file or http(s) URI: " + source;
  return "";
}

// The text of the first error the bus holds, if any.
std::string pendingBusError(GstElement* pipeline) {
  GstBus* bus = gst_element_get_bus(pipeline);
  std::string text;
  if (GstMessage* msg = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
    GError* error = nullptr;
    gst_message_parse_error(msg, &error, nullptr);
    text = takeErrorMessage(error, "");
    gst_message_unref(msg);
  }
  gst_object_unref(bus);
  return text;
}

// The pipeline's position or duration in ms; 0 when it does not know.
std::int64_t queryMs(GstElement* pipeline, bool duration) {
  gint64 value = -1;
  const gboolean ok = duration ? gst_element_query_duration(pipeline, GST_FORMAT_TIME, &value)
                               : gst_element_query_position(pipeline, GST_FORMAT_TIME, &value);
  return ok && value > 0 ? value / GST_MSECOND : 0;
}

}  // namespace

struct AudioPlayerPlugin::Player {
  Player(AudioPlayerPlugin& plugin, std::string playerId)
      : owner(plugin), id(std::move(playerId)) {}
  ~Player() {
    if (busWatch) g_source_remove(busWatch);
    // Unanswered "initialize" calls fail as their responders go.
    if (playbin && sourceSetup) g_signal_handler_disconnect(playbin, sourceSetup);
    if (playbin) {
      gst_element_set_state(playbin, GST_STATE_NULL);
      gst_object_unref(playbin);
    }
  }
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Ends the current playback in `endState`; going to NULL also flushes the bus, so no
  // message of this playback is handled after it.
  void finish(const char* endState) {
    gst_element_set_state(playbin, GST_STATE_NULL);
    active = false;
    loaded = false;
    state = endState;
    failLoading("interrupted", "the playback was replaced or stopped");
  }

  void failLoading(const char* code, const std::string& why) {
    auto waiting = std::move(loading);
    loading.clear();
    for (auto& responder : waiting) responder->error(code, why);
  }

  static void onSourceSetup(GstElement*, GstElement* source, gpointer data) {
    applyMediaHeaders(source, static_cast<Player*>(data)->headers);
  }

  static gboolean onBusMessage(GstBus*, GstMessage* msg, gpointer data) {
    static_cast<Player*>(data)->handleBusMessage(msg);
    return G_SOURCE_CONTINUE;
  }

  void handleBusMessage(GstMessage* msg) {
    if (!active) return;
    switch (GST_MESSAGE_TYPE(msg)) {
      case GST_MESSAGE_EOS:
        finish(kCompleted);
        owner.report(*this);
        break;
      case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(msg, &error, nullptr);
        std::string why = takeErrorMessage(error, "playback failed");
        failLoading("open_failed", why);
        finish(kError);
        owner.report(*this, why);
        break;
      }
      case GST_MESSAGE_ASYNC_DONE: {
        if (GST_MESSAGE_SRC(msg) != GST_OBJECT(playbin) || loading.empty()) break;
        loaded = true;
        state = kReady;
        const std::int64_t duration = queryMs(playbin, true);
        auto waiting = std::move(loading);
        loading.clear();
        for (auto& responder : waiting) responder->success(engine::ValueMap{{kDurationKey, duration}});
        break;
      }
      case GST_MESSAGE_STATE_CHANGED: {
        if (GST_MESSAGE_SRC(msg) != GST_OBJECT(playbin) || reportedPlaying) break;
        GstState newState = GST_STATE_NULL;
        gst_message_parse_state_changed(msg, nullptr, &newState, nullptr);
        if (newState == GST_STATE_PLAYING) {
          reportedPlaying = true;
          owner.report(*this);
        }
        break;
      }
      default:
        break;
    }
  }

  AudioPlayerPlugin& owner;
  std::string id;
  GstElement* playbin = nullptr;
  guint busWatch = 0;
  std::string state = kIdle;
  std::int64_t playback = 0;  // the number the application gave the current play call
  bool active = false;        // a playback runs and has not ended yet
  bool loaded = false;        // it can start or seek: "initialize" answered, or it plays
  bool reportedPlaying = false;
  MediaHeaders headers;       // of the current source's network requests
  gulong sourceSetup = 0;
  std::vector<std::shared_ptr<engine::Responder>> loading;  // "initialize" calls waiting
};

AudioPlayerPlugin::AudioPlayerPlugin(std::shared_ptr<engine::Messenger> messenger, std::string sink)
    : channel_(std::move(messenger), kAudioPlayerChannel, engine::Side::Platform),
      sink_(std::move(sink)) {
  channel_.setMethodCallHandler(
      [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> responder) {
        handle(call, std::move(responder));
      });
}

AudioPlayerPlugin::~AudioPlayerPlugin() = default;

void AudioPlayerPlugin::handle(const engine::MethodCall& call,
                               std::shared_ptr<engine::Responder> responder) {
  const std::string& method = call.method;
  if (method != kCreate && method != kPlay && method != kStop && method != kRelease &&
      method != kStateQuery && method != kInitialize && method != kStart && method != kSeek &&
      method != kPositionQuery && method != kDurationQuery) {
    responder->notImplemented();
    return;
  }
  if (start_ == Start::done) {
    dispatch(call, std::move(responder));
    return;
  }
  pending_.emplace_back(call, std::move(responder));
  startGstreamer();
}

void AudioPlayerPlugin::startGstreamer() {
  if (start_ != Start::notStarted) return;
  start_ = Start::starting;
  struct Started {
    std::weak_ptr<int> alive;
    AudioPlayerPlugin* plugin;
    std::string error;
  };
  auto* started = new Started{alive_, this, {}};
  // The answer comes back on the main context, where the channel's calls arrive.
  GMainContext* context = g_main_context_ref_thread_default();
  std::thread([started, context] {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
      started->error = takeErrorMessage(error, "GStreamer did not start");
    }
    g_main_context_invoke_full(
        context, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* s = static_cast<Started*>(data);
          if (!s->alive.expired()) s->plugin->gstreamerStarted(std::move(s->error));
          return G_SOURCE_REMOVE;
        },
        started, [](gpointer data) { delete static_cast<Started*>(data); });
    g_main_context_unref(context);
  }).detach();
}

void AudioPlayerPlugin::gstreamerStarted(std::string error) {
  start_ = Start::done;
  initError_ = std::move(error);
  auto calls = std::move(pending_);
  pending_.clear();
  for (auto& [call, responder] : calls) dispatch(call, std::move(responder));
}

void AudioPlayerPlugin::dispatch(const engine::MethodCall& call,
                                 std::shared_ptr<engine::Responder> answer) {
  engine::Responder& responder = *answer;
  const std::string& method = call.method;
  if (!initError_.empty()) {
    responder.error("unavailable", initError_);
    return;
  }
  const engine::Value& idValue = call.arguments[kPlayerIdKey];
  if (!idValue.isString() || idValue.asString().empty()) {
    responder.error("bad_args", "playerId must be a non-empty text");
    return;
  }
  const std::string& id = idValue.asString();
  if (method == kCreate) {
    create(id, responder);
    return;
  }
  auto it = players_.find(id);
  if (method == kRelease) {
    if (it != players_.end()) players_.erase(it);
    responder.success();
    return;
  }
  if (it == players_.end()) {
    responder.error("unknown_player", "no player " + id);
    return;
  }
  Player& player = *it->second;
  if (method == kPlay) {
    play(player, call.arguments, responder);
  } else if (method == kInitialize) {
    initialize(player, call.arguments, std::move(answer));
  } else if (method == kStart) {
    start(player, responder);
  } else if (method == kSeek) {
    seek(player, call.arguments, responder);
  } else if (method == kPositionQuery || method == kDurationQuery) {
    responder.success(player.active ? queryMs(player.playbin, method == kDurationQuery)
                                    : std::int64_t{0});
  } else if (method == kStop) {
    stop(player);
    responder.success();
  } else {
    responder.success(player.state);
  }
}

void AudioPlayerPlugin::create(const std::string& id, engine::Responder& responder) {
  if (players_.count(id)) {
    responder.success();
    return;
  }
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!playbin) {
    responder.error("unavailable", "no playbin element");
    return;
  }
  gst_object_ref_sink(playbin);
  GError* error = nullptr;
  GstElement* sink = gst_parse_bin_from_description(sink_.c_str(), TRUE, &error);
  if (!sink) {
    gst_object_unref(playbin);
    responder.error("no_sink", takeErrorMessage(error, "no audio sink"));
    return;
  }
  g_clear_error(&error);  // a warning about a missing property is not fatal
  g_object_set(playbin, "audio-sink", sink, "flags", kPlayFlagAudio | kPlayFlagSoftVolume, nullptr);

  auto player = std::make_unique<Player>(*this, id);
  player->playbin = playbin;
  GstBus* bus = gst_element_get_bus(playbin);
  player->busWatch = gst_bus_add_watch(bus, &Player::onBusMessage, player.get());
  gst_object_unref(bus);
  player->sourceSetup = g_signal_connect(playbin, "source-setup",
                                         G_CALLBACK(&Player::onSourceSetup), player.get());
  players_.emplace(id, std::move(player));
  responder.success();
}

void AudioPlayerPlugin::play(Player& player, const engine::Value& arguments,
                             engine::Responder& responder) {
  std::string why;
  const std::string uri = sourceUri(arguments[kSourceKey].asString(), why);
  if (uri.empty()) {
    responder.error("bad_source", why);
    return;
  }
  // A new play replaces the current one without an event: its number tells them apart.
  player.finish(kIdle);
  player.playback = arguments[kPlaybackKey].asInt();
  player.reportedPlaying = false;
  player.headers = mediaHeadersFrom(arguments[kHeadersKey]);
  g_object_set(player.playbin, "uri", uri.c_str(), nullptr);
  player.active = true;
  player.loaded = true;
  player.state = kPlaying;
  if (gst_element_set_state(player.playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    std::string busError = pendingBusError(player.playbin);
    player.finish(kError);
    responder.error("play_failed", busError.empty() ? "the pipeline did not start" : busError);
    return;
  }
  responder.success();
}

void AudioPlayerPlugin::initialize(Player& player, const engine::Value& arguments,
                                   std::shared_ptr<engine::Responder> responder) {
  std::string why;
  const std::string uri = sourceUri(arguments[kSourceKey].asString(), why);
  if (uri.empty()) {
    responder->error("bad_source", why);
    return;
  }
  player.finish(kIdle);
  player.playback = arguments[kPlaybackKey].asInt();
  player.reportedPlaying = false;
  player.headers = mediaHeadersFrom(arguments[kHeadersKey]);
  g_object_set(player.playbin, "uri", uri.c_str(), nullptr);
  player.active = true;
  player.loading.push_back(responder);
  const GstStateChangeReturn change = gst_element_set_state(player.playbin, GST_STATE_PAUSED);
  if (change == GST_STATE_CHANGE_FAILURE) {
    std::string busError = pendingBusError(player.playbin);
    player.failLoading("open_failed", busError.empty() ? "the source did not open" : busError);
    player.finish(kError);
    return;
  }
  if (change == GST_STATE_CHANGE_SUCCESS && !player.loading.empty()) {
    player.loaded = true;
    player.state = kReady;
    player.loading.clear();
    responder->success(engine::ValueMap{{kDurationKey, queryMs(player.playbin, true)}});
  }
  // Otherwise the bus's ASYNC_DONE (or ERROR) answers.
}

void AudioPlayerPlugin::start(Player& player, engine::Responder& responder) {
  if (!player.active || !player.loaded) {
    responder.error("not_ready", "nothing loaded to start");
    return;
  }
  if (gst_element_set_state(player.playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    std::string busError = pendingBusError(player.playbin);
    player.finish(kError);
    report(player, busError);
    responder.error("play_failed", busError.empty() ? "the pipeline did not start" : busError);
    return;
  }
  player.state = kPlaying;
  responder.success();
}

void AudioPlayerPlugin::seek(Player& player, const engine::Value& arguments,
                             engine::Responder& responder) {
  if (!player.active || !player.loaded) {
    responder.error("not_ready", "nothing loaded to seek in");
    return;
  }
  const std::int64_t position = std::max<std::int64_t>(0, arguments[kPositionKey].asInt());
  const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
  if (!gst_element_seek_simple(player.playbin, GST_FORMAT_TIME, flags, position * GST_MSECOND)) {
    responder.error("seek_failed", "the source cannot seek there");
    return;
  }
  responder.success();
}

void AudioPlayerPlugin::stop(Player& player) {
  if (!player.active) return;
  player.finish(kStopped);
  report(player);
}

void AudioPlayerPlugin::report(const Player& player, const std::string& message) {
  engine::ValueMap event{
      {kPlayerIdKey, player.id}, {kPlaybackKey, player.playback}, {kStateKey, player.state}};
  if (!message.empty()) event[kMessageKey] = message;
  channel_.invokeMethod(kOnState, std::move(event));
}

void audioPlayerPluginRegister(engine::Registrar& registrar) {
  registrar.keepAlive(std::make_shared<AudioPlayerPlugin>(registrar.messenger()));
}

}  // namespace plugins
