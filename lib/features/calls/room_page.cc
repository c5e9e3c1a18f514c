/*
 * Runs the page of a call room: it finds the capture devices, gets a join token, connects a
 * LiveKit room and shows its tiles, buttons and dialogs. The device listing and a fallback timer
 * both lead to joinOnce(), which lets one of them through and then starts connectRoom() and
 * loadRoomInfo(). Answers and room events change fields such as roomInfo_, and refresh() redraws
 * the page from them. The page's coroutines keep a copy of alive_ and test it before touching the
 * page again, because it can go while they wait. finish() ends the page once and releases its
 * captures, subscriptions and room.
 */
#include "features/calls/room_page.h"

#include <glibmm/main.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/crash/crash_reporter.h"
#include "app/toast/toast.h"
#include "core/api/api_client.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/ws/websocket_url.h"
#include "core/text/json_text.h"
#include "features/calls/call_api.h"
#include "features/calls/call_member_picker.h"
#include "features/calls/ice_config.h"
#include "features/calls/peer_signal.h"
#include "features/calls/room_tile_area.h"
#include "features/calls/screen_awake.h"
#include "features/calls/signal_bodies.h"
#include "features/chat/chat_info.h"
#include "ui/dialogs/app_dialog.h"

namespace calls {
namespace lk = core::livekit;
using namespace std::chrono_literals;

namespace {

// Unlike postWithDevice it does not touch the Device-Id header. A failure comes back as "", which
// decode() turns into an empty object, so callers that check the code see no success.
core::Task<std::string> postLive(std::string path, nlohmann::ordered_json body) {
  try {
    auto posting = core::ApiClient::instance().json().postJson(std::move(path), std::move(body));
    co_return co_await std::move(posting);
  } catch (...) {
    core::logApiError(std::current_exception());
  }
  co_return "";
}

nlohmann::json decode(const std::string& text) {
  // The false makes a parse error yield a discarded value instead of an exception. That value, an
  // array or a bare number all become {}, so callers can look up keys without checking the type
  // first.
  nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  return j.is_object() ? j : nlohmann::json::object();
}

// A missing key, a null and a value of another type all read as "": {"msg": 5} gives "", not an
// exception.
std::string textOf(const nlohmann::json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A code that only wraps to 1 as an int is no success.
std::int64_t codeOf(const nlohmann::json& j) { return core::answerCode(j).value_or(0); }

constexpr char kRoomCss[] = R"(
.room-page-ground { background-color: #262626; }
.room-title { color: #ffffff; font-size: 16px; }
.room-title-row image { color: #ffffff; }
.room-privacy { border-radius: 8px; padding: 10px 16px; color: #ffffff;
  background-image: linear-gradient(to right, rgba(37,99,235,0.9), rgba(59,130,246,0.7));
  box-shadow: 0 2px 6px rgba(0,0,0,0.3); }
.room-privacy label { font-size: 13px; font-weight: 500; }
.room-privacy button { color: #ffffff; background: none; border: none; box-shadow: none; }
.room-bottom-bar { background-image: linear-gradient(to bottom, rgba(0,0,0,0), rgba(0,0,0,0.5)); }
.room-round-button { border-radius: 30px; border: none; box-shadow: none; padding: 0; }
.room-round-button.room-on { background: #f5f5f5; color: #171717; }
.room-round-button.room-muted { background: rgba(255,255,255,0.2); color: #ffffff; }
.room-round-button.room-hangup { background: #DC2626; color: #ffffff; }
.room-top-button { color: #ffffff; background: none; border: none; box-shadow: none; }
.room-card { background-color: #ffffff; border-radius: 5px; }
.room-card-phone { background-color: #16A34A; color: #ffffff; border-radius: 5px; }
.room-card-time { font-size: 12px; font-weight: 500; color: #171717; }
.room-dialog { background-color: #ffffff; border-radius: 20px; }
.room-dialog-title { font-size: 17px; font-weight: 600; }
)";

void ensureRoomStyles() {
  // Each page calls this, and the flag keeps a second page from adding the same provider again. It
  // is set only after the provider is in place, so a call made without a screen leaves the work to
  // a later page.
  static bool added = false;
  auto screen = Gdk::Screen::get_default();
  if (added || !screen) return;
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(kRoomCss);
  Gtk::StyleContext::add_provider_for_screen(screen, provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  added = true;
}

const char* yesNo(bool ok) { return ok ? "成功" : "失败"; }

// Takes the pointer by reference so that the controller's own field ends up empty. An already
// empty entry is fine, which lets callers clear a field without looking first.
void removeEntry(OverlayPtr& entry) {
  if (entry) entry->remove();
  entry.reset();
}

// Room events that concern a participant: they dismiss the toasts and start the clock.
bool concernsParticipant(const std::string& name) {
  // Compared with the event's name letter by letter. A name outside this list, such as
  // roomMetadataChanged, neither dismisses the toasts nor starts the clock.
  static const char* kNames[] = {"participantConnected",
                                 "participantUpdated",
                                 "participantDisconnected",
                                 "trackPublished",
                                 "trackUnpublished",
                                 "trackMuted",
                                 "trackUnmuted",
                                 "trackSubscribed",
                                 "trackUnsubscribed",
                                 "trackSubscriptionFailed",
                                 "participantNameChanged",
                                 "participantMetadataChanged",
                                 "dataReceived",
                                 "activeSpeakersChanged",
                                 "connectionQualityChanged"};
  for (const char* n : kNames) {
    if (name == n) return true;
  }
  return false;
}

Gtk::Button& styledRoundButton(Gtk::Button& button, const char* cssClass) {
  button.get_style_context()->add_class("room-round-button");
  button.get_style_context()->add_class(cssClass);
  button.set_size_request(60, 60);
  button.set_relief(Gtk::RELIEF_NONE);
  return button;
}

// Puts a fresh image into the button each time, so it serves for first set-up and for every change
// of state. GTK can be set to hide button images, hence the explicit always-show.
void setIcon(Gtk::Button& button, const char* icon, int size, const char* tooltip) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
  button.set_image(*image);
  button.set_always_show_image(true);
  button.set_tooltip_text(tooltip);
}

}  // namespace

// Not a coroutine itself: it copies the id into the body and hands on the task of postLive, as the
// two functions below do.
core::Task<std::string> liveRoomInfoApi(std::string roomId) {
  nlohmann::ordered_json body;
  body["roomId"] = roomId;
  return postLive(kLiveRoomInfoPath, std::move(body));
}

core::Task<std::string> liveTitleEditApi(std::string roomId, std::string title) {
  nlohmann::ordered_json body;
  body["roomId"] = roomId;
  body["title"] = title;
  return postLive(kLiveTitleEditPath, std::move(body));
}

core::Task<std::string> liveCloseApi(std::string roomId) {
  nlohmann::ordered_json body;
  body["roomId"] = roomId;
  return postLive(kLiveClosePath, std::move(body));
}

std::string roomElapsedText(int elapsedSeconds) {
  // The page counts from -1 while the clock has not started, and that shows as 0:00. Minutes do
  // not roll over into hours: 75 gives 1:15 and 3600 gives 60:00.
  int s = elapsedSeconds < 0 ? 0 : elapsedSeconds;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}

Gtk::Widget* RoomPage::make(core::Container& container, const RoomPageArgs& args) {
  return Gtk::make_managed<RoomPage>(container, args);
}

RoomPage::RoomPage(core::Container& container, RoomPageArgs args)
    : container_(container), args_(std::move(args)) {
  buildLayout();
  core::appLog("=== RoomPage 启动 ===");
  std::string ids;
  for (const auto& id : args_.userIds) ids += (ids.empty() ? "" : ",") + id;
  core::appLog("chatId: " + args_.chatId);
  core::appLog("userIds: [" + ids + "]");
  core::appLog(std::string("showVideo: ") + (args_.showVideo ? "true" : "false"));
  core::appLog(std::string("isCalling: ") + (args_.isCalling ? "true" : "false"));
  core::appLog("roomId: " + args_.roomId);
  core::appLog(std::string("addToken: ") + (args_.addToken ? "有" : "无"));
  app::showToast(kRoomConnectingToast, 20s);
  // A change of devices and the first listing below both end in loadDevices(), so either may be
  // the one that starts the join.
  deviceSub_ = core::rtc::onDeviceChange(
      [this](const std::vector<core::rtc::MediaDeviceInfo>& devices) { loadDevices(devices); });
  // The page and its flag are parameters, since captures would die with this temporary closure at
  // the first suspension. A failed listing goes on with an empty list, which onDevices() treats as
  // having no microphone and so joins at once.
  [](RoomPage* self, Alive alive) -> core::Task<void> {
    std::vector<core::rtc::MediaDeviceInfo> devices;
    try {
      auto listing = core::rtc::enumerateDevices();
      devices = co_await std::move(listing);
    } catch (...) {
      core::appLog("[room] 设备列表失败");
    }
    if (*alive) self->loadDevices(devices);
  }(this, alive_)
                                         .detach();
  // Covers a listing that has not answered by then; onFallback() does nothing if a join is already
  // under way.
  fallback_ = core::clock().schedule(kRoomFallbackDelay, [this] { onFallback(); });
  keepScreenAwake();
}

RoomPage::~RoomPage() {
  placing_.disconnect();
  // Does nothing when leaving the parent has already ended the page; it matters for a page that
  // was never taken out of one.
  finish();
}

void RoomPage::on_parent_changed(Gtk::Widget* previous) {
  Gtk::Overlay::on_parent_changed(previous);
  // The minimised place is asked of the overlay that holds the page.
  if (previous) placing_.disconnect();
  // Taken out of the window: the page ends here, whoever still holds the widget.
  if (previous && !get_parent() && *alive_) {
    // However the page goes, a room it was in hears of it once, and its dialogs go with it:
    // their buttons act on this page. They are siblings in the overlay that is taking the
    // page out right now, so they go after it has finished.
    hangUpOnce();
    CallController& c = controller();
    std::array<OverlayPtr, 3> dialogs{c.renameOverlay, c.inviteOverlay, c.closeRoomOverlay};
    if (dialogs[0] || dialogs[1] || dialogs[2]) {
      // The callback runs when the page may be gone, so it captures the controller and shared
      // copies of the entries and nothing of the page.
      Glib::signal_idle().connect_once([&c, dialogs] {
        for (OverlayPtr* field : {&c.renameOverlay, &c.inviteOverlay, &c.closeRoomOverlay}) {
          // A field is cleared only if it still holds the entry seen above. A dialog opened in the
          // meantime, by a new page for instance, has another entry and stays.
          for (const OverlayPtr& d : dialogs) {
            if (d && *field == d) removeEntry(*field);
          }
        }
      });
    }
    // The entry widget goes with its dialog, so the raw pointer is dropped now and not in the idle
    // callback.
    renameEntry_ = nullptr;
    finish();
  }
}

// The immediate counterpart of the idle removal in on_parent_changed(), for closePage(), which
// runs while the page is still in its overlay.
void RoomPage::removeDialogs() {
  CallController& c = controller();
  removeEntry(c.renameOverlay);
  removeEntry(c.inviteOverlay);
  removeEntry(c.closeRoomOverlay);
  renameEntry_ = nullptr;
}

void RoomPage::hangUpOnce() {
  // In the room: joined, or connected already while the join's answer is on its way.
  const lk::ConnectionState state =
      room_ ? room_->snapshot().state : lk::ConnectionState::Disconnected;
  // joined_ stays true after the connection ends. Without it, a page handling the disconnected
  // event would find the state Disconnected and never tell the server.
  const bool inRoom = joined_ || state == lk::ConnectionState::Connected ||
                      state == lk::ConnectionState::Reconnecting;
  if (!inRoom || hungUp_) return;
  // Set before the request starts, because several paths come here for one departure: the
  // disconnected event calls it, and the removal from the overlay that follows calls it again.
  hungUp_ = true;
  liveHangUpApi(workingRoomId_).detach();
}

void RoomPage::finish() {
  // The flag is cleared ahead of every other step, so a coroutine or callback that wakes up later
  // returns instead of using a page that is being taken apart. It also makes a second call
  // harmless.
  if (!*alive_) return;
  *alive_ = false;
  allowScreenSleep();
  // Ends the device subscription and both timers, whose callbacks hold a plain pointer to the
  // page.
  deviceSub_ = {};
  counter_.cancel();
  fallback_.cancel();
  // The reason of a failed connection stays readable after the page is gone.
  if (!connectFailed_) app::closeAllToasts();
  // Neither capture of the page outlives it.
  if (localAudio_) localAudio_->dispose().detach();
  if (localVideo_) localVideo_->dispose().detach();
  // Dropped before the room is disconnected below, so the disconnect raises no refresh() or
  // onRoomEvent() on this page.
  roomChanges_ = {};
  roomEvents_ = {};
  // The tiles go before the room they show.
  if (tiles_) tileSlot_.remove(*tiles_);
  tiles_ = nullptr;
  if (room_) {
    // Disconnecting takes time and the page does not wait for it. Ownership passes to the detached
    // coroutine, which keeps the room until the disconnect has ended and then deletes it, even if
    // it failed.
    auto* room = room_.release();
    [](lk::Room* r) -> core::Task<void> {
      std::unique_ptr<lk::Room> owned(r);
      try {
        auto leaving = owned->disconnect();
        co_await std::move(leaving);
      } catch (...) {
      }
    }(room)
                           .detach();
  }
}

CallController& RoomPage::controller() { return callController(container_); }

void RoomPage::loadDevices(const std::vector<core::rtc::MediaDeviceInfo>& devices) {
  onDevices(devices).detach();
}

// Runs for the first listing and again on each device change. The lists are rebuilt every time,
// but selectedAudio_ and selectedVideo_ are set only while empty, so a later change does not
// replace the choice already made.
core::Task<void> RoomPage::onDevices(std::vector<core::rtc::MediaDeviceInfo> devices) {
  Alive alive = alive_;
  core::appLog("=== _loadDevices 被调用 ===");
  core::appLog("检测到设备数量: " + std::to_string(devices.size()));
  audioInputs_.clear();
  videoInputs_.clear();
  for (const auto& d : devices) {
    if (d.kind == "audioinput") audioInputs_.push_back(d);
    if (d.kind == "videoinput") videoInputs_.push_back(d);
  }
  core::appLog("音频输入设备数量: " + std::to_string(audioInputs_.size()));
  core::appLog("视频输入设备数量: " + std::to_string(videoInputs_.size()));
  for (const auto& d : devices) {
    core::appLog("设备: " + d.label + ", 类型: " + d.kind + ", ID: " + d.deviceId);
  }
  if (videoInputs_.size() && !selectedVideo_) selectedVideo_ = videoInputs_.front();
  // With no microphone the page still joins, to see and hear the others. If one is plugged in
  // later, the other branch selects it, and joinStarted_ keeps that run from joining a second
  // time.
  if (audioInputs_.empty()) {
    core::appLog("警告: 未检测到音频输入设备");
    if (!selectedAudio_) {
      core::appLog("没有音频设备，直接连接房间");
      auto joining = joinOnce("开始连接房间（无音频设备）", false);
      co_await std::move(joining);
    }
  } else if (!selectedAudio_) {
    selectedAudio_ = audioInputs_.front();
    core::appLog("选择的音频设备: " + selectedAudio_->label);
    // Awaited before the join because connectRoom() looks at localAudio_ to decide whether to ask
    // for the microphone. A failure only gives a toast; the join goes ahead.
    auto creating = createLocalAudioTrack();
    bool started = co_await std::move(creating);
    if (!*alive) co_return;
    if (!started) app::showToast(kRoomMicFailed, 3s);
    core::appLog("准备获取Token并连接房间");
    auto joining = joinOnce("开始连接房间", false);
    co_await std::move(joining);
  }
  if (*alive) refresh();
}

core::Task<void> RoomPage::joinOnce(std::string startText, bool fromFallback) {
  // One token request and one room per page, whichever path comes first.
  if (joinStarted_) co_return;
  // Set before the first suspension, so a second caller is turned away while the token is still
  // being fetched. It is not reset: after an empty token this page makes no further attempt.
  joinStarted_ = true;
  Alive alive = alive_;
  if (fromFallback) core::appLog("=== 设备检测超时，尝试直接连接 ===");
  // Must complete before the two calls at the end, as it also sets workingRoomId_, which
  // loadRoomInfo() sends.
  auto asking = getRoomToken();
  std::string token = co_await std::move(asking);
  if (!*alive) co_return;
  core::appLog(std::string(fromFallback ? "超时后获取Token: " : "获取到的Token: ") +
               yesNo(!token.empty()));
  if (token.empty()) {
    // The fallback path tells the user with a toast; on the device path getRoomToken() has already
    // shown the server's message if there was one.
    if (fromFallback) {
      app::showToast(kRoomFallbackFailed, 3s);
    } else {
      core::appLog("Token为空，无法连接房间");
    }
    co_return;
  }
  if (!fromFallback) core::appLog(startText);
  // Both are detached and run side by side, so a slow title request does not hold up the
  // connection and either may finish first.
  connectRoom(token).detach();
  loadRoomInfo().detach();
}

void RoomPage::onFallback() {
  // A chosen microphone means onDevices() is already on its way to joinOnce(), perhaps still
  // opening the capture. Joining here would then go ahead without waiting for it.
  if (selectedAudio_ || room_ || joinStarted_) return;
  joinOnce("", true).detach();
}

core::Task<bool> RoomPage::createLocalAudioTrack() {
  Alive alive = alive_;
  core::appLog("=== 创建本地音频轨道 ===");
  if (localAudio_) localAudio_->dispose().detach();
  localAudio_.reset();
  // No chosen device counts as success: there was nothing to start, so the caller shows no
  // microphone warning.
  if (!selectedAudio_) co_return true;
  core::appLog("音频设备: " + selectedAudio_->label);
  bool started = false;
  try {
    engine::ValueMap audio{{"deviceId", selectedAudio_->deviceId},
                           {"echoCancellation", true},
                           {"noiseSuppression", true},
                           {"autoGainControl", true},
                           {"typingNoiseDetection", true},
                           {"highpassFilter", false}};
    auto opening = core::rtc::getUserMedia(engine::ValueMap{{"audio", audio}, {"video", false}});
    auto stream = co_await std::move(opening);
    // The page went while the device was being opened. finish() has already run and did not know
    // this stream, so it has to be disposed of here or the capture would stay on.
    if (!*alive) {
      if (stream) stream->dispose().detach();
      co_return false;
    }
    localAudio_ = stream;
    // A stream without an audio track counts as a failed start, just like an exception.
    started = stream && !stream->tracksOf("audio").empty();
  } catch (...) {
    started = false;
  }
  core::appLog(std::string("音频轨道启动: ") + yesNo(started));
  co_return started;
}

// Works like the audio version but reports nothing back: enableCamera() goes on to switch the
// room's camera whether or not this track could be opened.
core::Task<void> RoomPage::createLocalVideoTrack() {
  Alive alive = alive_;
  core::appLog("=== 创建本地视频轨道 ===");
  if (localVideo_) localVideo_->dispose().detach();
  localVideo_.reset();
  if (!selectedVideo_) co_return;
  core::appLog("视频设备: " + selectedVideo_->label);
  try {
    engine::ValueMap video{{"deviceId", selectedVideo_->deviceId},
                           {"width", 1280},
                           {"height", 720},
                           {"frameRate", 30},
                           {"facingMode", "user"}};
    auto opening = core::rtc::getUserMedia(engine::ValueMap{{"audio", false}, {"video", video}});
    auto stream = co_await std::move(opening);
    if (!*alive) {
      if (stream) stream->dispose().detach();
      co_return;
    }
    localVideo_ = stream;
    core::appLog("视频轨道启动成功");
  } catch (...) {
    core::appLog("[room] 摄像头轨道失败");
  }
}

// A token given with the arguments is used as it is, ahead of isCalling. Otherwise the page either
// joins the existing room args_.roomId or, when calling, sends a call message to the chat and
// takes that message's id as the room id. An empty result means no token, which joinOnce() treats
// as failure.
core::Task<std::string> RoomPage::getRoomToken() {
  Alive alive = alive_;
  core::appLog("=== getRoomToken 被调用 ===");
  std::string token;
  if (args_.addToken) {
    core::appLog("使用addToken");
    workingRoomId_ = args_.roomId;
    token = *args_.addToken;
  } else if (!args_.isCalling) {
    core::appLog("普通模式，调用liveJoinApi");
    auto asking = liveJoinApi(args_.roomId, "");
    nlohmann::json answer = decode(co_await std::move(asking));
    if (!*alive) co_return "";
    core::appLog("liveJoinApi返回码: " + std::to_string(codeOf(answer)));
    if (codeOf(answer) != 1) {
      std::string msg = textOf(answer, "msg");
      if (!msg.empty()) app::showToast(msg);
      core::appLog("获取Token失败: " + msg);
    } else {
      workingRoomId_ = args_.roomId;
      auto data = answer.find("data");
      // A success code without a joinToken string leaves the token empty, so joinOnce() still
      // stops.
      if (data != answer.end() && data->is_object()) token = textOf(*data, "joinToken");
      core::appLog("获取Token成功");
    }
  } else {
    core::appLog("isCalling模式，发送新消息");
    auto sending =
        sendVoiceCallMessage(container_, proto::CT_GROUP, args_.chatId, args_.userIds, "");
    CallMessageResult sent = co_await std::move(sending);
    if (!*alive) co_return "";
    core::appLog("发送消息结果: " + sent.msgId + ", Token: " + (sent.token.empty() ? "无" : "有"));
    if (!sent.token.empty()) {
      // The new room goes by the id of the message just sent, not by args_.roomId; later info,
      // title, close and hang-up requests use this id.
      workingRoomId_ = sent.msgId;
      token = sent.token;
    }
  }
  core::appLog("返回Token长度: " + std::to_string(token.size()));
  co_return token;
}

core::Task<void> RoomPage::loadRoomInfo() {
  Alive alive = alive_;
  auto asking = liveRoomInfoApi(workingRoomId_);
  std::string text = co_await std::move(asking);
  // An empty text is a failure that postLive() has logged, so no toast follows.
  if (!*alive || text.empty()) co_return;
  nlohmann::json answer = decode(text);
  if (codeOf(answer) == 1) {
    auto data = answer.find("data");
    // Without a room object in the answer the old roomInfo_ is kept, so refresh() does not lose a
    // title it already has.
    if (data != answer.end() && data->is_object() && data->contains("room") &&
        (*data)["room"].is_object()) {
      roomInfo_ = (*data)["room"];
    }
    refresh();
  } else {
    std::string msg = textOf(answer, "msg");
    if (!msg.empty()) app::showToast(msg);
  }
}

core::Task<void> RoomPage::connectRoom(std::string token) {
  Alive alive = alive_;
  const std::string url = core::liveKitServerUrl();
  core::appLog("=== connectRoom 被调用 ===");
  core::appLog("Token长度: " + std::to_string(token.size()));
  core::appLog("连接参数:");
  core::appLog("URL: " + url);
  try {
    // The client runs an engine of its own: it takes the capture, output and ICE settings
    // before it joins (make run and the tests gather on loopback only).
    auto configuring = core::rtc::configureEngine(lk::kLiveKitChannel);
    co_await std::move(configuring);
    if (!*alive) co_return;
    lk::RoomOptions options;
    if (selectedVideo_) options.camera.deviceId = selectedVideo_->deviceId;
    room_ = std::make_unique<lk::Room>(options);
    // The tiles refer to the room, so the room has to exist first, and finish() removes them
    // before it lets go of the room. They are in the layout before connecting starts.
    tiles_ = Gtk::make_managed<RoomTileArea>(*room_);
    tileSlot_.pack_start(*tiles_, true, true);
    tiles_->show_all();
    lk::ConnectOptions connect;
    connect.rtcConfiguration = mediaIceConfig(core::settings());
    // True only when createLocalAudioTrack() left a stream. Without one the room is joined without
    // asking for the microphone.
    connect.microphone = localAudio_ != nullptr;
    if (selectedAudio_) connect.microphoneDeviceId = selectedAudio_->deviceId;
    auto connecting = room_->connect(url, std::move(token), std::move(connect));
    co_await std::move(connecting);
    if (!*alive) co_return;
    // From here on hangUpOnce() tells the server whatever the connection state has become.
    joined_ = true;
    // The client captures the microphone itself from here: the page's own capture goes.
    if (localAudio_) localAudio_->dispose().detach();
    localAudio_.reset();
    // The call starts with microphone and camera off; the bottom buttons turn them on. Neither
    // request is awaited, so the states logged below may still be the earlier ones.
    room_->setMicrophoneEnabled(false).detach();
    room_->setCameraEnabled(false).detach();
    const auto& local = room_->snapshot().localParticipant;
    core::appLog("=== 本地参与者初始状态 ===");
    core::appLog(std::string("麦克风: ") + (local.isMicrophoneEnabled() ? "true" : "false"));
    core::appLog(std::string("摄像头: ") + (local.isCameraEnabled() ? "true" : "false"));
    core::appLog("音频轨道数量: " + std::to_string(local.audioPublications().size()));
    core::appLog("视频轨道数量: " + std::to_string(local.videoPublications().size()));
    // Subscribed only after the connection stands, so nothing during connecting reaches the page.
    // The sort and refresh below bring the display up to date with what happened before.
    roomChanges_ = room_->onChange([this] { refresh(); });
    roomEvents_ = room_->onEvent([this](const lk::RoomEvent& e) { onRoomEvent(e); });
    tiles_->sortParticipants();
    refresh();
  } catch (...) {
    if (!*alive) co_return;
    const std::string what = core::describeError(std::current_exception());
    core::appLog("=== connectRoom 异常 ===");
    core::appLog("错误: " + what);
    core::appLog("堆栈: (无)");
    app::CrashReporter::instance().captureMessage("LiveKit connect失败。 " + what).detach();
    app::CrashReporter::instance().captureException(std::current_exception()).detach();
    // Closing comes first, as it would otherwise take the error toast along with the connecting
    // one. connectFailed_ then makes finish() leave the error on screen when the page closes.
    app::closeAllToasts();
    app::showToast(kRoomConnectFailed + what, 5s);
    connectFailed_ = true;
    // Closing waits for the main loop to be idle, when this coroutine has run to its end. By then
    // the user may have left, so both flags are checked again.
    Glib::signal_idle().connect_once([this, alive] {
      if (*alive && !hasLeft_) closePage();
    });
  }
  core::appLog("=== connectRoom 结束 ===");
}

void RoomPage::onRoomEvent(const lk::RoomEvent& event) {
  const std::string& name = event.name;
  // Handled first and alone: a disconnect starts no clock and leads only to closing the page.
  if (name == "disconnected") {
    core::appLog("Room disconnected: reason => " + event.fields["reason"].asString());
    onDisconnected();
    return;
  }
  // No else follows, because one event can do both: dataReceived dismisses the toasts, starts the
  // clock and then goes on to onData().
  if (concernsParticipant(name)) {
    app::closeAllToasts();
    startCounter();
  }
  if (name == "reconnectAttempt") {
    core::appLog("Attempting to reconnect " + std::to_string(event.fields["attempt"].asInt(0)) +
                 "/" + std::to_string(event.fields["maximum"].asInt(0)) + ", (" +
                 std::to_string(event.fields["delay"].asInt(0)) + "ms delay until next attempt)");
  } else if (name == "recordingStatusChanged") {
    showRecordingReminder(event.fields["isRecording"].asBool(false));
  } else if (name == "participantNameChanged") {
    core::appLog("Participant name updated: " + event.fields["participant"]["identity"].asString() +
                 ", name => " + event.fields["name"].asString());
    // The room's change notification of this event has already rebuilt the tiles.
  } else if (name == "participantMetadataChanged") {
    core::appLog(
        "Participant metadata updated: " + event.fields["participant"]["identity"].asString() +
        ", metadata => " + event.fields["metadata"].asString());
  } else if (name == "roomMetadataChanged") {
    core::appLog("Room metadata changed: " + event.fields["metadata"].asString());
  } else if (name == "dataReceived") {
    onData(event.fields);
  }
}

// Without a context to open over, the reminder is dropped. The builder captures only the flag, by
// value, so it does not depend on this call or on the page.
void RoomPage::showRecordingReminder(bool recording) {
  Gtk::Widget* context = dialogContext();
  if (!context) return;
  ui::DialogColumnBuilder column = [recording](ui::DialogRoute& route) -> Gtk::Widget* {
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
    box->pack_start(*Gtk::make_managed<ui::AppDialogHeader>(
                        recording ? "media-record-symbolic" : "media-playback-stop-symbolic",
                        "Room recording reminder",
                        recording ? ui::AppDialogVariant::success : ui::AppDialogVariant::warning),
                    false, false);
    auto* message = Gtk::make_managed<Gtk::Label>(recording ? "Room recording is active."
                                                            : "Room recording is stoped.");
    message->set_xalign(0);
    box->pack_start(*message, false, false);
    auto* ok = ui::buildDialogButton([&route] { route.pop(); }, "OK", true);
    ok->set_halign(Gtk::ALIGN_END);
    box->pack_start(*ok, false, false);
    box->show_all();
    return box;
  };
  ui::showAppDialog<bool>(*context, std::move(column), ui::AppDialogSize::sm).detach();
}

void RoomPage::onDisconnected() {
  // The event comes from room_, and closing the page releases that room. Waiting for idle lets the
  // room finish its notification first.
  Glib::signal_idle().connect_once([this, alive = alive_] {
    // A page that closed in the meantime has told the server and taken its dialogs.
    if (!*alive) return;
    if (!hasLeft_) {
      // Comes before closePage(), after which the page may already be gone.
      hangUpOnce();
      closePage();
    }
  });
}

void RoomPage::onData(const engine::Value& fields) {
  const engine::Bytes& bytes = fields["data"].asBytes();
  std::string failure;
  // A payload that cannot be read is logged and ignored, and one that holds no title edit is
  // passed over. The message that confirmRename() publishes on another participant's page arrives
  // here.
  const auto title = readRoomTitleEdit(std::string(bytes.begin(), bytes.end()), &failure);
  if (!failure.empty()) core::appLog("Failed to decode: " + failure);
  if (!title) return;
  // Works before loadRoomInfo() has answered too: indexing creates the field, and refresh() then
  // shows the title row, which is hidden while there is no title.
  roomInfo_["title"] = *title;
  refresh();
}

void RoomPage::startCounter() {
  // -1 means not started. The first event about a participant sets 0, and the many that follow
  // return here, so the clock is neither reset nor doubled.
  if (elapsedSeconds_ != -1) return;
  elapsedSeconds_ = 0;
  auto schedule = std::make_shared<std::function<void()>>();
  *schedule = [this, schedule] {
    counter_ = core::clock().schedule(1s, [this, schedule] {
      ++elapsedSeconds_;
      // Only the card shows the time, so the label is left alone while the page is large;
      // refresh() sets it when the page is minimised.
      if (minimised_) cardTime_.set_text(roomElapsedText(elapsedSeconds_));
      (*schedule)();
    });
  };
  (*schedule)();
}

core::Task<void> RoomPage::enableCamera() {
  Alive alive = alive_;
  core::appLog("=== 启用摄像头 ===");
  // The page opens a track of its own if it has none, then asks the room to turn its camera on.
  // The flag is tested in between, as opening a device can take long.
  if (!localVideo_ && selectedVideo_) {
    core::appLog("视频轨道不存在，开始创建");
    auto creating = createLocalVideoTrack();
    co_await std::move(creating);
    if (!*alive) co_return;
  }
  if (!room_) co_return;
  // A refusal is swallowed here. What counts is the room's snapshot, from which the log line and
  // refresh() read the real state.
  try {
    auto enabling = room_->setCameraEnabled(true);
    co_await std::move(enabling);
  } catch (...) {
  }
  if (!*alive) co_return;
  core::appLog(std::string("摄像头状态: ") +
               (room_->snapshot().localParticipant.isCameraEnabled() ? "true" : "false"));
}

core::Task<void> RoomPage::disableCamera() {
  Alive alive = alive_;
  core::appLog("=== 禁用摄像头 ===");
  // The camera is freed when turned off, the page's own track with it.
  if (localVideo_) localVideo_->dispose().detach();
  localVideo_.reset();
  if (!room_) co_return;
  try {
    auto disabling = room_->setCameraEnabled(false);
    co_await std::move(disabling);
  } catch (...) {
  }
  if (!*alive) co_return;
  core::appLog(std::string("摄像头状态: ") +
               (room_->snapshot().localParticipant.isCameraEnabled() ? "true" : "false"));
}

core::Task<void> RoomPage::enableMicrophone() { return switchMicrophone(true); }

core::Task<void> RoomPage::disableMicrophone() { return switchMicrophone(false); }

core::Task<void> RoomPage::switchMicrophone(bool on) {
  // Does nothing until the clock runs, that is, until a first event about a participant has come,
  // or while there is no room.
  if (elapsedSeconds_ == -1 || !room_) co_return;
  Alive alive = alive_;
  core::appLog(on ? "=== 启用麦克风 ===" : "=== 禁用麦克风 ===");
  try {
    auto switching = room_->setMicrophoneEnabled(on);
    co_await std::move(switching);
  } catch (...) {
  }
  if (!*alive) co_return;
  core::appLog(std::string("麦克风状态: ") +
               (room_->snapshot().localParticipant.isMicrophoneEnabled() ? "true" : "false"));
}

void RoomPage::leaveRoom() {
  // With no live connection there is no disconnect event to wait for, so the page closes directly.
  // Otherwise the disconnect below raises that event, and onDisconnected() then hangs up and
  // closes.
  if (!room_ || room_->snapshot().state != lk::ConnectionState::Connected) {
    closePage();
    return;
  }
  room_->disconnect().detach();
}

void RoomPage::closePage() {
  if (hasLeft_) return;
  // Set before anything is removed, since taking the page out runs on_parent_changed(), and a
  // pending idle callback may still come here.
  hasLeft_ = true;
  removeDialogs();
  // Last on purpose: it takes the page out of its overlay, and nothing here touches the page
  // afterwards. With the dialogs already gone, on_parent_changed() finds none to remove later.
  removeEntry(controller().roomOverlay);
}

void RoomPage::tapTitle() {
  if (textOf(roomInfo_, "createBy") != core::currentUser.userid()) return;
  openRename();
}

// Changes only what is visible. The room, the clock and the captures carry on, and tapCard()
// brings the page back.
void RoomPage::minimise() {
  minimised_ = true;
  refresh();
}

void RoomPage::tapCard() {
  minimised_ = false;
  refresh();
}

void RoomPage::dragCard(double dx, double dy) {
  // Measured on the window, because the minimised page is itself only as large as the card and
  // would leave no space to move in. The page's own size serves only when there is no toplevel.
  Gtk::Widget* top = get_toplevel();
  int w = top ? top->get_allocated_width() : get_allocated_width();
  int h = top ? top->get_allocated_height() : get_allocated_height();
  miniOffset_ = clampFloatingOffset(w, h, miniOffset_, dx, dy);
  refresh();
}

// A centred card with a title, optional content and 取消 / 确定.
static Gtk::Widget* dialogCard(const std::string& title, Gtk::Widget* content, Gtk::Button*& cancel,
                               Gtk::Button*& confirm, std::function<void()> onCancel,
                               std::function<void()> onConfirm) {
  auto* outer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  outer->set_halign(Gtk::ALIGN_CENTER);
  outer->set_valign(Gtk::ALIGN_CENTER);
  outer->set_size_request(360, -1);
  outer->get_style_context()->add_class("room-dialog");
  outer->set_margin_start(20);
  outer->set_margin_end(20);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->set_margin_start(20);
  box->set_margin_end(20);
  box->set_margin_top(24);
  box->set_margin_bottom(12);
  auto* label = Gtk::make_managed<Gtk::Label>(title);
  label->get_style_context()->add_class("room-dialog-title");
  box->pack_start(*label, false, false);
  // The question whether to close the room passes no content and gets just the title and buttons.
  if (content) box->pack_start(*content, false, false);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  buttons->set_halign(Gtk::ALIGN_CENTER);
  // Handed back through the reference parameters. Both buttons are managed by the card, so the
  // callers' pointers hold only as long as the card does.
  cancel = ui::buildDialogButton(std::move(onCancel), "取消");
  confirm = ui::buildDialogButton(std::move(onConfirm), "确定", true);
  buttons->pack_start(*cancel, false, false);
  buttons->pack_start(*confirm, false, false);
  box->pack_start(*buttons, false, false);
  outer->pack_start(*box, false, false);
  outer->show_all();
  return outer;
}

void RoomPage::openRename() {
  CallController& c = controller();
  // Only one rename dialog exists at a time; an earlier one is removed rather than covered.
  removeEntry(c.renameOverlay);
  Gtk::Overlay* host = overlayHost();
  if (!host) return;
  auto* entry = Gtk::make_managed<Gtk::Entry>();
  entry->set_text(textOf(roomInfo_, "title"));
  entry->set_placeholder_text("请输入");
  entry->set_max_length(kRoomTitleMaxChars);
  renameEntry_ = entry;
  Gtk::Widget* card = dialogCard(
      kRoomRenameTitle, entry, renameCancel_, renameConfirm_,
      [this, alive = alive_] {
        // The dialog is a sibling of the page, not a child, and can outlive it for a moment, so
        // each button tests the flag before using the page.
        if (!*alive) return;
        renameEntry_ = nullptr;
        removeEntry(controller().renameOverlay);
      },
      [this, alive = alive_] {
        if (*alive) confirmRename().detach();
      });
  c.renameOverlay = std::make_shared<OverlayEntry>(*host, card);
}

core::Task<void> RoomPage::confirmRename() {
  Alive alive = alive_;
  if (!renameEntry_) co_return;
  // Read before the request: by the time the answer comes, the dialog and its entry may have been
  // cancelled.
  std::string title = renameEntry_->get_text();
  auto asking = liveTitleEditApi(workingRoomId_, title);
  std::string text = co_await std::move(asking);
  // On this and on a refused edit the dialog stays open with the typed text, so the user can try
  // again or cancel.
  if (!*alive || text.empty()) co_return;
  nlohmann::json answer = decode(text);
  if (codeOf(answer) != 1) {
    std::string msg = textOf(answer, "msg");
    if (!msg.empty()) app::showToast(msg);
    co_return;
  }
  roomInfo_["title"] = title;
  refresh();
  // The server has the new title by now; this message is how the pages of the others in the room
  // learn it, through onData(). If sending fails, the title stays changed and the dialog still
  // closes.
  if (room_) {
    nlohmann::ordered_json message;
    message["type"] = "titleEdit";
    message["title"] = title;
    std::string bytes = message.dump();
    try {
      auto publishing = room_->publishData(engine::Bytes(bytes.begin(), bytes.end()), false);
      co_await std::move(publishing);
    } catch (const std::exception& e) {
      core::appLog(std::string("[room] 标题消息失败: ") + e.what());
    }
    if (!*alive) co_return;
  }
  renameEntry_ = nullptr;
  removeEntry(controller().renameOverlay);
}

void RoomPage::openCloseRoom() {
  CallController& c = controller();
  removeEntry(c.closeRoomOverlay);
  Gtk::Overlay* host = overlayHost();
  if (!host) return;
  // Null stands for the missing content: this dialog only asks a question.
  Gtk::Widget* card = dialogCard(
      kRoomCloseQuestion, nullptr, closeCancel_, closeConfirm_,
      [this, alive = alive_] {
        if (*alive) removeEntry(controller().closeRoomOverlay);
      },
      [this, alive = alive_] {
        if (*alive) confirmClose().detach();
      });
  c.closeRoomOverlay = std::make_shared<OverlayEntry>(*host, card);
}

core::Task<void> RoomPage::confirmClose() {
  Alive alive = alive_;
  auto asking = liveCloseApi(workingRoomId_);
  std::string text = co_await std::move(asking);
  if (!*alive || text.empty()) co_return;
  nlohmann::json answer = decode(text);
  if (codeOf(answer) != 1) {
    std::string msg = textOf(answer, "msg");
    if (!msg.empty()) app::showToast(msg);
    co_return;
  }
  // Taken while the page is certainly there. closePage() below may end it, so the last line uses
  // this reference and no member of the page.
  CallController& c = controller();
  // When connected, the disconnect raises the event that closes the page through onDisconnected();
  // otherwise no event would come and the page closes itself. A failed request or refusal has
  // returned above and leaves both open.
  if (room_ && room_->snapshot().state == lk::ConnectionState::Connected) {
    auto leaving = room_->disconnect();
    try {
      co_await std::move(leaving);
    } catch (...) {
    }
    // Gone meanwhile, the page took its dialog with it.
    if (!*alive) co_return;
  } else {
    closePage();
  }
  removeEntry(c.closeRoomOverlay);
}

// Called once, first thing in the constructor, so that every later refresh() finds its widgets in
// place. body_ holds the full page, ground_, and the small card_ side by side, of which refresh()
// shows one; the top buttons lie over them as an overlay child.
void RoomPage::buildLayout() {
  ensureRoomStyles();
  ground_.get_style_context()->add_class("room-page-ground");
  titleRow_.get_style_context()->add_class("room-title-row");
  titleLabel_.set_line_wrap(true);
  titleLabel_.set_lines(2);
  titleLabel_.set_ellipsize(Pango::ELLIPSIZE_END);
  titleLabel_.set_justify(Gtk::JUSTIFY_CENTER);
  titleLabel_.get_style_context()->add_class("room-title");
  pencil_.set_from_icon_name("document-edit-symbolic", Gtk::ICON_SIZE_MENU);
  pencil_.set_pixel_size(16);
  titleBox_.set_halign(Gtk::ALIGN_CENTER);
  titleBox_.pack_start(titleLabel_, false, false);
  titleBox_.pack_start(pencil_, false, false);
  titleRow_.add(titleBox_);
  titleRow_.set_margin_top(25);
  titleRow_.set_margin_start(20);
  titleRow_.set_margin_end(20);
  titleRow_.signal_button_release_event().connect([this](GdkEventButton*) {
    tapTitle();
    return true;
  });
  column_.pack_start(titleRow_, false, false);

  auto* info = Gtk::make_managed<Gtk::Image>();
  info->set_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_MENU);
  info->set_pixel_size(16);
  auto* notice = Gtk::make_managed<Gtk::Label>(kRoomPrivacyNotice);
  notice->set_xalign(0);
  notice->set_line_wrap(true);
  setIcon(privacyClose_, "window-close-symbolic", 16, "");
  privacyClose_.set_relief(Gtk::RELIEF_NONE);
  privacyClose_.signal_clicked().connect([this] {
    privacy_.hide();
    // Without this a later show_all() on the page or its parent would bring the dismissed notice
    // back.
    privacy_.set_no_show_all(true);
  });
  privacy_.get_style_context()->add_class("room-privacy");
  privacy_.set_margin_start(20);
  privacy_.set_margin_end(20);
  privacy_.set_margin_top(8);
  privacy_.set_margin_bottom(8);
  privacy_.pack_start(*info, false, false);
  privacy_.pack_start(*notice, true, true);
  privacy_.pack_start(privacyClose_, false, false);
  column_.pack_start(privacy_, false, false);
  column_.pack_start(tileSlot_, true, true);

  styledRoundButton(micButton_, "room-muted");
  styledRoundButton(cameraButton_, "room-muted");
  styledRoundButton(hangUpButton_, "room-hangup");
  setIcon(hangUpButton_, "call-stop-symbolic", 26, "挂断");
  micButton_.signal_clicked().connect([this] {
    // The state comes from the room at the moment of the click, not from the icon. With no room it
    // counts as off, and switchMicrophone() then returns at once.
    bool on = room_ && room_->snapshot().localParticipant.isMicrophoneEnabled();
    (on ? disableMicrophone() : enableMicrophone()).detach();
  });
  cameraButton_.signal_clicked().connect([this] {
    bool on = room_ && room_->snapshot().localParticipant.isCameraEnabled();
    (on ? disableCamera() : enableCamera()).detach();
  });
  hangUpButton_.signal_clicked().connect([this] { leaveRoom(); });
  bottomBar_.set_halign(Gtk::ALIGN_CENTER);
  bottomBar_.set_margin_bottom(40);
  bottomBar_.set_margin_top(40);
  bottomBar_.pack_start(micButton_, false, false);
  bottomBar_.pack_start(cameraButton_, false, false);
  bottomBar_.pack_start(hangUpButton_, false, false);
  auto* bar = Gtk::make_managed<Gtk::EventBox>();
  bar->get_style_context()->add_class("room-bottom-bar");
  bar->set_size_request(-1, 140);
  bar->add(bottomBar_);
  column_.pack_start(*bar, false, false);
  ground_.add(column_);
  body_.pack_start(ground_, true, true);
  add(body_);

  for (auto* b : {&closeRoomButton_, &inviteButton_, &minimiseButton_}) {
    b->set_relief(Gtk::RELIEF_NONE);
    b->get_style_context()->add_class("room-top-button");
  }
  setIcon(closeRoomButton_, "window-close-symbolic", 24, "关闭房间");
  setIcon(inviteButton_, "list-add-symbolic", 24, "邀请");
  setIcon(minimiseButton_, "go-down-symbolic", 24, "缩小");
  closeRoomButton_.signal_clicked().connect([this] { openCloseRoom(); });
  inviteButton_.signal_clicked().connect([this] {
    removeEntry(controller().inviteOverlay);
    // Passes workingRoomId_, not args_.roomId, so that a room created by this page's own call
    // message is the one people are invited to.
    CallMemberPicker::showInRoom(container_, args_.chatId, workingRoomId_);
  });
  minimiseButton_.signal_clicked().connect([this] { minimise(); });
  topRight_.pack_start(closeRoomButton_, false, false);
  topRight_.pack_start(inviteButton_, false, false);
  topRight_.pack_start(minimiseButton_, false, false);
  topRight_.set_halign(Gtk::ALIGN_END);
  topRight_.set_valign(Gtk::ALIGN_START);
  topRight_.set_margin_top(10);
  topRight_.set_margin_end(10);
  add_overlay(topRight_);

  auto* cardBox = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* phone = Gtk::make_managed<Gtk::Image>();
  phone->set_from_icon_name("call-start-symbolic", Gtk::ICON_SIZE_DIALOG);
  phone->set_pixel_size(32);
  phone->set_size_request(60, 60);
  phone->get_style_context()->add_class("room-card-phone");
  cardTime_.get_style_context()->add_class("room-card-time");
  cardBox->pack_start(*phone, false, false);
  cardBox->pack_start(cardTime_, false, false);
  cardBox->set_margin_start(6);
  cardBox->set_margin_end(6);
  cardBox->set_margin_top(6);
  cardBox->set_margin_bottom(6);
  card_.add(*cardBox);
  card_.get_style_context()->add_class("room-card");
  card_.set_halign(Gtk::ALIGN_END);
  card_.set_valign(Gtk::ALIGN_START);
  card_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  card_.signal_button_press_event().connect([this](GdkEventButton* e) {
    // Screen coordinates, because the card moves under the pointer and positions relative to it
    // would shift with every step.
    pressX_ = e->x_root;
    pressY_ = e->y_root;
    dragged_ = false;
    return true;
  });
  card_.signal_motion_notify_event().connect([this](GdkEventMotion* e) {
    if (!(e->state & GDK_BUTTON1_MASK)) return false;
    double dx = e->x_root - pressX_, dy = e->y_root - pressY_;
    // Up to 3 pixels in total still count as a tap. Pressed at 100,100, a move to 102,101 is
    // ignored (2 + 1); at 103,101 the sum is 4 and the drag starts with the whole 3,1. Once
    // dragging, even single pixels count.
    if (!dragged_ && std::abs(dx) + std::abs(dy) < 4) return true;
    dragged_ = true;
    // The origin follows the pointer, so each call of dragCard() gets only the step since the last
    // one.
    pressX_ = e->x_root;
    pressY_ = e->y_root;
    dragCard(dx, dy);
    return true;
  });
  card_.signal_button_release_event().connect([this](GdkEventButton*) {
    // A release after a drag leaves the card where it is; only a press without a drag restores the
    // page.
    if (!dragged_) tapCard();
    return true;
  });
  // In the page's own column, not over it: minimised, the page is only as large as the card.
  body_.pack_start(card_, false, false);
  // The refresh has to come second: show_all() makes everything visible, including the card, the
  // title row and the buttons that refresh() then hides.
  show_all();
  refresh();
}

// Sets the whole display from the current fields and the room's snapshot, so it can be called
// after any change, in any order and repeatedly.
void RoomPage::refresh() {
  const bool hasTitle = roomInfo_.contains("title");
  const std::string me = core::currentUser.userid();
  // A missing creator also reads as "", so without the test on me an empty user id would match it.
  const bool creator = !me.empty() && textOf(roomInfo_, "createBy") == me;
  titleLabel_.set_text(textOf(roomInfo_, "title"));
  titleRow_.set_visible(hasTitle);
  pencil_.set_visible(creator);

  bool admin = false;
  // Without a chat there is no one to look up as admin, and the close button then depends on the
  // creator alone.
  if (!args_.chatId.empty()) {
    const chat::ChatInfo& info = container_.get(chat::chatInfoProvider, args_.chatId)->state();
    admin = info.chatType == proto::CT_GROUP && chat::isChatOwnerOrAdmin(info);
  }
  closeRoomButton_.set_visible(admin || creator);

  // Null until connectRoom() has made the room; both buttons then show as off.
  const lk::LocalParticipant* local = room_ ? &room_->snapshot().localParticipant : nullptr;
  const bool micOn = local && local->isMicrophoneEnabled();
  const bool camOn = local && local->isCameraEnabled();
  setIcon(micButton_, micOn ? "audio-input-microphone-symbolic" : "microphone-disabled-symbolic",
          26, micOn ? "关闭麦克风" : "打开麦克风");
  setIcon(cameraButton_, camOn ? "camera-web-symbolic" : "camera-disabled-symbolic", 26,
          camOn ? "关闭摄像头" : "打开摄像头");
  for (auto* b : {&micButton_, &cameraButton_}) {
    bool on = b == &micButton_ ? micOn : camOn;
    auto style = b->get_style_context();
    // Removes the opposite class before adding the right one, so the two styles are not both on a
    // button.
    style->remove_class(on ? "room-muted" : "room-on");
    style->add_class(on ? "room-on" : "room-muted");
  }

  ground_.set_visible(!minimised_);
  topRight_.set_visible(!minimised_);
  card_.set_visible(minimised_);
  cardTime_.set_text(roomElapsedText(elapsedSeconds_));
  // Minimised, the page's layer shrinks to the card at its offset, so the window beneath takes
  // every click beside it. (A pass-through layer would not do: GTK then passes the card's
  // clicks through as well.)
  if (auto* host = dynamic_cast<Gtk::Overlay*>(get_parent()); host && !placing_.connected()) {
    placing_ = host->signal_get_child_position().connect(
        [this, host](Gtk::Widget* child, Gdk::Rectangle& where) {
          // The overlay asks this for each of its children. False leaves the others, and the page
          // at full size, to GTK's own placement.
          if (child != this || !minimised_) return false;
          int minW = 0, natW = 0, minH = 0, natH = 0;
          get_preferred_width(minW, natW);
          get_preferred_height(minH, natH);
          // The offset counts from the right edge, while GTK wants the left. In an overlay 1200
          // wide, with a right offset of 20 and a natural width of 72, x is 1200 - 20 - 72 = 1108;
          // in a very narrow one it stops at 0.
          const int right = static_cast<int>(miniOffset_.right);
          where = Gdk::Rectangle(std::max(0, host->get_allocated_width() - right - natW),
                                 static_cast<int>(miniOffset_.top), natW, natH);
          return true;
        },
        false);
  }
  // The position is asked for only during a layout, so a change has to request one. Comparing with
  // placed_ spares the many refreshes that move nothing, and while the page is large an offset
  // change does not count.
  if (minimised_ != placed_.first || (minimised_ && !(miniOffset_ == placed_.second))) {
    placed_ = {minimised_, miniOffset_};
    queue_resize();
  }
}

}  // namespace calls
