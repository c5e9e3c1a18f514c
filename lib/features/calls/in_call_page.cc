/*
 * Runs an answered call: the page draws it and a shared InCall object acts on it. Opening the
 * InCall binds the manager's callbacks, the live-message subscription and the camera choice.
 * Button handlers change a flag in the InCall and rebuild the page, which draws every layer anew
 * from the flags and the arguments. Closing clears the page pointer, so later callbacks skip the
 * widgets. Hang-up, a live message or a failed connection releases the renderers, then closes the
 * sessions, and leaves the page; minimising leaves the page but passes the media on to the
 * floating window.
 */
#include "features/calls/in_call_page.h"

#include <utility>

#include "app/root/navigator.h"
#include "app/root/overlay_entries.h"
#include "app/toast/toast.h"
#include "core/bus/event_bus.h"
#include "core/log/log.h"
#include "core/push/push_records.h"
#include "core/rtc/rtc.h"
#include "features/calls/call_api.h"
#include "features/calls/call_control_button.h"
#include "features/calls/floating_call_window.h"
#include "features/calls/screen_awake.h"
#include "ui/avatar/avatar.h"
#include "ui/images/video_view.h"

namespace calls {
namespace {

constexpr int kInCallAvatarSize = 100;
constexpr int kSmallMargin = 20;
constexpr int kSmallLong = 120;
constexpr int kSmallShort = 90;
constexpr int kTipTop = 60;
constexpr int kTipSide = 20;
constexpr int kTipIcon = 16;
constexpr int kTopButtonsMargin = 10;
constexpr int kTopIcon = 20;
constexpr int kStatsTop = 40;
constexpr int kStatsRight = 50;

// The pointers are taken by value so that the coroutine itself keeps both renderers alive while it
// is suspended.
core::Task<void> disposeRenderers(RendererPtr local, RendererPtr remote) {
  if (local) co_await local->dispose();
  if (remote) co_await remote->dispose();
}


Gtk::Button* topButton(const std::string& icon, const std::string& tip,
                       std::function<void()> action) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(icon, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(kTopIcon);
  button->set_image(*image);
  button->set_tooltip_text(tip);
  button->get_style_context()->add_class("call-top-button");
  button->signal_clicked().connect(std::move(action));
  return button;
}

}  // namespace

core::StateHolder<bool>& cameraOn() {
  static core::StateHolder<bool> holder(true);
  return holder;
}

InCallSlots& inCallSlots() {
  static InCallSlots slots;
  return slots;
}

ui::VideoView* callVideo(const RendererPtr& renderer, bool mirrored) {
  auto* view = Gtk::make_managed<ui::VideoView>(renderer ? renderer->textureId() : -1);
  view->setFit(ui::VideoView::Fit::Contain);
  view->setMirrored(mirrored);
  // Frames come scaled to what is drawn: the loop then only copies pixels.
  if (renderer) {
    // The listener holds the renderer weakly, so a view still on screen does not keep a released
    // call's renderer alive.
    view->setDrawnSizeListener([weak = std::weak_ptr<core::rtc::VideoRenderer>(renderer)](
                                   int width, int height) {
      if (auto r = weak.lock()) r->setSize(width, height, false).detach();
    });
  }
  return view;
}

void disposeCallRenderers(RendererPtr local, RendererPtr remote) {
  disposeRenderers(std::move(local), std::move(remote)).detach();
}

void endCallMedia(const InCallArgs& call) {
  // The lambda captures nothing on purpose: it is gone when this function returns, while the
  // coroutine goes on with its own copies of the parameters. The manager is looked up after the
  // wait, as it may have gone by then.
  auto ending = [](RendererPtr local, RendererPtr remote) -> core::Task<void> {
    co_await disposeRenderers(std::move(local), std::move(remote));
    if (PeerSessionManager::exists()) co_await PeerSessionManager::instance().closeAllSessions();
  };
  ending(call.localRenderer, call.remoteRenderer).detach();
}

void setCameraTrack(PeerSessionManager& manager, bool enabled) {
  if (!manager.localStream) return;
  auto tracks = manager.localStream->tracksOf(kMediaVideo);
  // Skipping a track that is already in the wanted state makes repeated calls harmless.
  if (tracks.empty() || tracks.front()->enabled() == enabled) return;
  tracks.front()->setEnabled(enabled).detach();
}

void ConnectingToast::report(CallState state) {
  if (state == CallState::CallStateConnecting) {
    // Reports of connecting, connecting, connected, connecting show one toast: the second is
    // stopped by shown_, the last by connected_, which is never cleared again.
    if (connected_ || shown_) return;
    shown_ = true;
    app::showToast(kConnectingToast, kConnectingToastDuration);
  } else if (state == CallState::CallStateConnected ||
             state == CallState::CallStateCompleted) {
    // ICE may go from checking straight to completed, with no connected report.
    connected_ = true;
    shown_ = false;
    app::closeAllToasts();
  }
}

// --- the page ----------------------------------------------------------------------------

InCallPage::InCallPage(InCallArgs args) : call_(std::make_shared<InCall>(std::move(args))) {
  ensureCallStyles();
  get_style_context()->add_class("call-ground");
  call_->open(*this);
  rebuild();
  show_all();
}

InCallPage::~InCallPage() {
  call_->close();
  if (layers_) Gtk::Bin::remove();
}

void InCallPage::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::EventBox::on_size_allocate(allocation);
  const bool portrait = allocation.get_width() < allocation.get_height();
  // A square counts as landscape. At 360 by 640 the small picture becomes 90 by 120, at 1000 by
  // 700 it is 120 by 90. portrait_ starts false, so a first landscape allocation needs no rebuild.
  if (portrait != portrait_) {
    portrait_ = portrait;
    // Replacing the children inside their own size allocation would disturb GTK's layout pass, so
    // the rebuild waits for the idle loop. The page may be closed by then, hence the weak pointer
    // and the page check.
    Glib::signal_idle().connect_once([weak = std::weak_ptr<InCall>(call_)] {
      if (auto call = weak.lock(); call && call->page()) call->page()->rebuild();
    });
  }
}

void InCallPage::rebuild() {
  const InCall& c = *call_;
  const InCallArgs& a = c.args();
  // Overlay children added later are drawn above earlier ones, so the order below is the stacking
  // order: picture, small picture, tip, statistics, top buttons, control band.
  auto layers = std::make_unique<Gtk::Overlay>();

  // The large picture (or the avatar) on the ground.
  if (!a.isVideo) {
    auto* avatar = ui::buildAvatar(a.peerAvatarUrl, kInCallAvatarSize);
    avatar->set_halign(Gtk::ALIGN_CENTER);
    avatar->set_valign(Gtk::ALIGN_CENTER);
    layers->add(*Gtk::manage(avatar));
  } else {
    // Mirroring follows the local picture, wherever it is: unswapped, the large remote view is
    // plain and the small local one mirrored; swapped, the large local view is mirrored and the
    // small remote one plain.
    layers->add(*callVideo(c.swapped ? a.localRenderer : a.remoteRenderer, c.swapped));
    auto* small = Gtk::make_managed<Gtk::EventBox>();
    small->get_style_context()->add_class("call-small-video");
    small->set_visible_window(false);  // drawn in layer order, under the tip
    small->set_halign(Gtk::ALIGN_START);
    small->set_valign(Gtk::ALIGN_START);
    small->set_margin_start(kSmallMargin);
    small->set_margin_top(kSmallMargin);
    small->set_size_request(portrait_ ? kSmallShort : kSmallLong,
                            portrait_ ? kSmallLong : kSmallShort);
    small->add(*callVideo(c.swapped ? a.remoteRenderer : a.localRenderer, !c.swapped));
    small->signal_button_release_event().connect([call = call_](GdkEventButton*) {
      call->swap();
      return true;
    });
    layers->add_overlay(*small);
  }

  if (c.showPrivacyTip) {
    auto* tip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
    tip->get_style_context()->add_class("call-tip");
    tip->set_valign(Gtk::ALIGN_START);
    tip->set_margin_top(kTipTop);
    tip->set_margin_start(kTipSide);
    tip->set_margin_end(kTipSide);
    auto* info = Gtk::make_managed<Gtk::Image>();
    info->set_from_icon_name("dialog-information-symbolic", Gtk::ICON_SIZE_BUTTON);
    info->set_pixel_size(kTipIcon);
    auto* text = Gtk::make_managed<Gtk::Label>(kPrivacyTip);
    text->set_xalign(0);
    text->set_line_wrap(true);
    auto* closeTip = topButton("window-close-symbolic", "关闭", [call = call_] { call->closeTip(); });
    tip->pack_start(*info, false, false);
    tip->pack_start(*text, true, true);
    tip->pack_start(*closeTip, false, false);
    layers->add_overlay(*tip);
  }

  if (c.showStats && inCallSlots().buildStatsOverlay) {
    // The slot may give no widget; one that it does give is managed, so it goes with the layers.
    if (Gtk::Widget* stats = inCallSlots().buildStatsOverlay()) {
      stats->set_halign(Gtk::ALIGN_END);
      stats->set_valign(Gtk::ALIGN_START);
      stats->set_margin_top(kStatsTop);
      stats->set_margin_end(kStatsRight);
      layers->add_overlay(*Gtk::manage(stats));
    }
  }

  auto* top = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  top->set_halign(Gtk::ALIGN_END);
  top->set_valign(Gtk::ALIGN_START);
  top->set_margin_top(kTopButtonsMargin);
  top->set_margin_end(kTopButtonsMargin);
  top->pack_start(*topButton("dialog-information-symbolic", "信息",
                             [call = call_] { call->toggleCallStats(); }),
                  false, false);
  top->pack_start(*topButton("go-down-symbolic", "缩小", [call = call_] { call->minimiseCall(); }),
                  false, false);
  layers->add_overlay(*top);

  std::vector<Gtk::Widget*> buttons;
  auto call = call_;
  if (a.isVideo) {
    buttons.push_back(Gtk::make_managed<CallControlButton>(
        "video-display-symbolic", "屏幕分享", kCallButtonDark, [call] {
          // The handler owns the call, not the page, so the page is asked for at the click and may
          // be null.
          if (call->page()) call->shareScreen(*call->page()).detach();
        }));
  }
  // The caption names what a click will do, not the present state: with the microphone on, the
  // button offers to turn it off.
  if (c.micOn) {
    buttons.push_back(Gtk::make_managed<CallControlButton>(
        "audio-input-microphone-symbolic", "关闭麦克风", kCallButtonLight,
        [call] { call->toggleMic(); }));
  } else {
    buttons.push_back(Gtk::make_managed<CallControlButton>(
        "microphone-disabled-symbolic", "打开麦克风", kCallButtonDark,
        [call] { call->toggleMic(); }));
  }
  if (a.isVideo) {
    buttons.push_back(cameraSwitchButton(cameraOn().get(), [call] { call->toggleCamera(); }));
  }
  buttons.push_back(Gtk::make_managed<CallControlButton>("call-stop-symbolic", "挂断",
                                                         kCallButtonRed,
                                                         [call] { call->hangUpCall(); }));
  layers->add_overlay(*callButtonBand(buttons, nullptr));

  // The old layers may hold the button whose handler asked for this rebuild.
  if (layers_) {
    Gtk::Bin::remove();
    app::releaseLater(std::move(layers_));
  }
  layers_ = std::move(layers);
  add(*layers_);
  layers_->show_all();
}

// --- the call ----------------------------------------------------------------------------

InCall::InCall(InCallArgs args) : args_(std::move(args)) {
  // Arguments may arrive with a null pointer here; filling it in lets onInCallStateChange use it
  // unchecked.
  if (!args_.connecting) args_.connecting = std::make_shared<ConnectingToast>();
}

void InCall::open(InCallPage& page) {
  page_ = &page;
  manager_ = &PeerSessionManager::instance();
  bindInCallCallbacks();
  keepScreenAwake();
  liveSub_ = core::eventBus().on<core::LiveMessage>(
      [weak = weak_from_this()](const core::LiveMessage& m) {
        if (auto call = weak.lock()) call->onInCallLiveMessage(m);
      });
  // A bare this will do because the subscription is a member, reset in close.
  cameraSub_ = cameraOn().listen([this](bool) { rebuildPage(); });
}

void InCall::close() {
  // leave closes the call before the page is destroyed, and the destructor then closes it again;
  // the second time does nothing.
  if (!page_) return;
  page_ = nullptr;
  allowScreenSleep();
  liveSub_.reset();
  cameraSub_.reset();
}

void InCall::bindInCallCallbacks() {
  // The callbacks own the call, which is what lets it outlive its page. They stay bound after
  // close, until someone assigns others: the floating window replaces the three stream callbacks
  // but not the state one.
  auto self = shared_from_this();
  manager_->onCallStateChange = [self](SessionPtr, CallState state) {
    self->onInCallStateChange(state);
  };
  manager_->onLocalStream = [self](StreamPtr stream) {
    self->showStream(self->args_.localRenderer, stream);
  };
  manager_->onAddRemoteStream = [self](SessionPtr, StreamPtr stream) {
    self->showStream(self->args_.remoteRenderer, stream);
  };
  manager_->onRemoveRemoteStream = [self](SessionPtr, StreamPtr) {
    if (self->args_.remoteRenderer) self->args_.remoteRenderer->setSource(nullptr).detach();
  };
}

void InCall::showStream(const RendererPtr& renderer, const StreamPtr& stream) {
  if (!renderer || !stream) return;
  auto tracks = stream->tracksOf(kMediaVideo);
  // A stream without video tracks clears the renderer instead of leaving the previous picture's
  // track on it.
  renderer->setSource(tracks.empty() ? nullptr : tracks.front()).detach();
  rebuildPage();
}

void InCall::rebuildPage() {
  if (page_) page_->rebuild();
}

void InCall::leave() {
  if (!page_) return;
  // close clears page_, so the pointer is saved first. Closing before the removal also means that
  // callbacks arriving meanwhile no longer reach a page that is going away.
  InCallPage* page = page_;
  close();
  if (auto* nav = app::navigator()) nav->removePage(*page);
}

void InCall::toggleMic() {
  // micOn is not read back from the manager, so toggling the local audio from anywhere else would
  // leave this button out of step.
  micOn = !micOn;
  rebuildPage();
  manager_->toggleLocalAudio();
}

void InCall::toggleCamera() {
  // No rebuild is asked for here: the change reaches the page through cameraSub_, whoever makes
  // it.
  cameraOn().set(!cameraOn().get());
  setCameraTrack(*manager_, cameraOn().get());
}

void InCall::swap() {
  swapped = !swapped;
  rebuildPage();
}

void InCall::closeTip() {
  showPrivacyTip = false;
  rebuildPage();
}

void InCall::toggleCallStats() {
  auto& slots = inCallSlots();
  if (!showStats) {
    // The statistics start before the rebuild, so the overlay is built with them already running.
    // showStats flips even when the slots are empty.
    if (slots.startStats) slots.startStats();
    showStats = true;
  } else {
    if (slots.stopStats) slots.stopStats();
    showStats = false;
  }
  rebuildPage();
}

core::Task<void> InCall::shareScreen(Gtk::Widget& context) {
  // Holds the call across the waits below, during which the user may close the page.
  auto self = shared_from_this();
  auto& pick = inCallSlots().pickScreenSource;
  if (!pick) co_return;
  auto picking = pick(context);
  std::optional<std::string> source = co_await std::move(picking);
  if (!source) co_return;
  try {
    // The engine gets {deviceId: {exact: id}, mandatory: {frameRate: 90}} under "video", so it
    // must use the picked source and no substitute.
    engine::ValueMap video{{"deviceId", engine::ValueMap{{"exact", *source}}},
                           {"mandatory", engine::ValueMap{{"frameRate", kScreenShareFrameRate}}}};
    auto asking = core::rtc::getDisplayMedia(engine::Value(engine::ValueMap{{"video", video}}));
    StreamPtr stream = co_await std::move(asking);
    if (!stream || stream->tracksOf(kMediaVideo).empty()) {
      core::appLog("[calls] the shared screen has no video");
      co_return;
    }
    self->manager_->switchToScreenShare(stream);
  } catch (...) {
    core::appLog("[calls] screen sharing failed: " + core::describeError(std::current_exception()));
  }
}

void InCall::minimiseCall() {
  // The page lets the screen sleep as it closes; the window keeps it awake after that.
  leave();
  // args_ is still there although the page has gone, because the manager's callbacks own this
  // object.
  showFloatingCallWindow(args_);
}

void InCall::hangUpCall() {
  // Media and page go first and the server is told last, without waiting, so a slow or failed
  // request cannot hold the page open. The room id is copied into the coroutine, which may outlast
  // the call.
  endCallMedia(args_);
  leave();
  app::closeAllToasts();
  auto hangingUp = [](std::string roomId) -> core::Task<void> {
    auto asking = liveHangUpApi(std::move(roomId));
    toastUnlessSucceeded(co_await std::move(asking));
  };
  hangingUp(args_.roomId).detach();
}

void InCall::onInCallLiveMessage(const proto::LiveMessage& message) {
  if (message.typ() == kLiveHangUp) {
    app::showToast(kHungUpToast);
  } else if (message.typ() == kLiveFailed) {
    app::showToast(kConnectFailedToast);
  } else {
    // Other kinds of live message must not end the call. For the two handled above the other side
    // or the server already knows, so nothing is sent back.
    return;
  }
  endCallMedia(args_);
  leave();
}

void InCall::onInCallStateChange(CallState state) {
  // ConnectingToast ignores a failed state, so its toast stays up until reportCallFailed closes
  // it.
  args_.connecting->report(state);
  if (state == CallState::CallStateFailed) reportCallFailed().detach();
}

core::Task<void> InCall::reportCallFailed() {
  auto self = shared_from_this();
  auto asking = liveFailedApi(args_.roomId);
  std::string answer = co_await std::move(asking);
  std::string message;
  // The call is torn down only when the server accepts the report. Otherwise its message, if any,
  // is shown and page and media stay as they are.
  if (!answerSucceeded(answer, &message)) {
    if (!message.empty()) app::showToast(message);
    co_return;
  }
  // The order matters: closing the toasts after showing the failure would take that one away too.
  app::closeAllToasts();
  app::showToast(kConnectFailedToast);
  endCallMedia(self->args_);
  // A minimised call goes with its window, which would reopen a closed session.
  if (self->manager_->floatingWindowEntry) app::removeOverlayEntry(self->manager_->floatingWindowEntry);
  // For a minimised call page_ is already null and this does nothing; the entry removed above was
  // its only widget.
  self->leave();
}

}  // namespace calls
