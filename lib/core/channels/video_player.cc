#include "core/channels/video_player.h"

#include <map>
#include <vector>

#include "core/async/completer.h"
#include "core/channels/platform_channel.h"
#include "engine/method_channel.h"

namespace core {

struct VideoController::Shared {
  std::int64_t textureId = -1;
  VideoState state;
  std::function<void()> onChange;
  std::shared_ptr<Completer<void>> ready;
  std::weak_ptr<engine::Messenger> createdOn;
  bool disposed = false;
};

namespace {

constexpr char kVideoOnEvent[] = "onEvent";

// The one App-side handler of the channel: hands each event to its video. Events for an id
// not known yet (they may pass the answer to "create") wait for it.
class VideoEventRouter {
 public:
  static VideoEventRouter& instance() {
    static auto* router = new VideoEventRouter;  // lives for the process, like the plugin
    return *router;
  }

  void attach(const std::shared_ptr<engine::Messenger>& messenger) { events_.attach(messenger); }

  void add(std::int64_t id, const std::shared_ptr<VideoController::Shared>& video) {
    videos_[id] = video;
    auto early = early_.find(id);
    if (early == early_.end()) return;
    std::vector<engine::Value> events = std::move(early->second);
    early_.erase(early);
    for (const engine::Value& e : events) apply(*video, e);
  }
  void remove(std::int64_t id) {
    videos_.erase(id);
    early_.erase(id);
  }

 private:
  void route(const engine::Value& event) {
    const std::int64_t id = event["textureId"].asInt(-1);
    auto it = videos_.find(id);
    if (it == videos_.end()) {
      if (early_.size() < 64) early_[id].push_back(event);
      return;
    }
    if (auto video = it->second.lock()) apply(*video, event);
  }

  static void apply(VideoController::Shared& video, const engine::Value& event) {
    const std::string& kind = event["event"].asString();
    if (kind == "initialized") {
      video.state.initialized = true;
      video.state.durationMs = event["duration"].asInt(-1);
      video.state.width = static_cast<int>(event["width"].asInt(0));
      video.state.height = static_cast<int>(event["height"].asInt(0));
      if (video.ready) video.ready->complete();
    } else if (kind == "error") {
      video.state.failed = true;
      video.state.playing = false;
      video.state.error = event["message"].asString();
      if (video.ready) {
        video.ready->fail(
            std::make_exception_ptr(PlatformError("video_error", video.state.error)));
      }
    } else if (kind == "completed") {
      video.state.completed = true;
      video.state.playing = false;
    } else {
      return;
    }
    if (video.onChange) video.onChange();
  }

  PlatformEventHandler events_{kVideoPlayerChannel, kVideoOnEvent,
                               [this](const engine::Value& event) { route(event); }};
  std::map<std::int64_t, std::weak_ptr<VideoController::Shared>> videos_;
  std::map<std::int64_t, std::vector<engine::Value>> early_;
};

}  // namespace

void attachVideoPlayer() { VideoEventRouter::instance().attach(platformMessenger()); }

VideoController::VideoController(std::string source, std::map<std::string, std::string> headers)
    : source_(std::move(source)), headers_(std::move(headers)), shared_(std::make_shared<Shared>()) {}

VideoController::~VideoController() {
  shared_->onChange = nullptr;
  if (shared_->textureId < 0) {
    shared_->disposed = true;  // a create still on its way is disposed when it answers
    return;
  }
  VideoEventRouter::instance().remove(shared_->textureId);
  send("dispose");
}

void VideoController::send(const char* method, std::int64_t extra) {
  auto messenger = shared_->createdOn.lock();
  if (!messenger || shared_->textureId < 0) return;
  engine::ValueMap args{{"textureId", shared_->textureId}};
  if (extra >= 0) args["position"] = extra;
  messenger->invoke(engine::Side::App, kVideoPlayerChannel,
                    engine::MethodCall{method, engine::Value(std::move(args))}, {});
}

Task<void> VideoController::initialize() {
  std::shared_ptr<Shared> shared = shared_;
  std::shared_ptr<engine::Messenger> messenger = platformMessenger();
  VideoEventRouter::instance().attach(messenger);
  engine::ValueMap headers;
  for (const auto& [name, value] : headers_) headers[name] = value;
  shared->ready = std::make_shared<Completer<void>>();
  Task<void> ready = shared->ready->task();
  engine::Value created;
  // The call is made before the await: g++ 12 cannot keep an initializer list alive across one.
  engine::ValueMap createArgs;
  createArgs["source"] = source_;
  createArgs["headers"] = engine::Value(std::move(headers));
  auto creating = invokePlatform(kVideoPlayerChannel, "create", engine::Value(std::move(createArgs)));
  try {
    created = co_await std::move(creating);
  } catch (const PlatformError& e) {
    shared->state.failed = true;
    shared->state.error = e.what();
    if (shared->onChange) shared->onChange();
    throw;
  }
  const std::int64_t id = created["textureId"].asInt(-1);
  shared->createdOn = messenger;
  if (shared->disposed) {
    messenger->invoke(engine::Side::App, kVideoPlayerChannel,
                      engine::MethodCall{"dispose", engine::ValueMap{{"textureId", id}}}, {});
    co_return;
  }
  shared->textureId = id;
  VideoEventRouter::instance().add(id, shared);
  co_await std::move(ready);
}

void VideoController::play() {
  send("play");
  shared_->state.playing = true;
  shared_->state.completed = false;
  if (shared_->onChange) shared_->onChange();
}

void VideoController::pause() {
  send("pause");
  shared_->state.playing = false;
  if (shared_->onChange) shared_->onChange();
}

void VideoController::seekTo(std::int64_t positionMs) { send("seekTo", std::max<std::int64_t>(0, positionMs)); }

Task<std::int64_t> VideoController::position() {
  if (shared_->textureId < 0) co_return -1;
  engine::ValueMap args;
  args["textureId"] = shared_->textureId;
  auto asking = invokePlatform(kVideoPlayerChannel, "position", engine::Value(std::move(args)));
  engine::Value v = co_await std::move(asking);
  co_return v.asInt(-1);
}

std::int64_t VideoController::textureId() const { return shared_->textureId; }
const VideoState& VideoController::state() const { return shared_->state; }
void VideoController::setOnChange(std::function<void()> onChange) {
  shared_->onChange = std::move(onChange);
}

}  // namespace core
