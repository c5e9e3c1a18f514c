#include "features/calls/incoming_call_page.h"

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "app/root/navigator.h"
#include "app/root/overlay_entries.h"
#include "app/toast/toast.h"
#include "core/bus/event_bus.h"
#include "core/log/log.h"
#include "core/push/push_records.h"
#include "core/rtc/rtc.h"
#include "core/session/session.h"
#include "features/calls/call_api.h"
#include "features/calls/call_control_button.h"
#include "features/calls/signal_bodies.h"
#include "features/calls/peer_signal.h"
#include "features/calls/screen_awake.h"
#include "core/text/json_text.h"

namespace calls {

// --- the page ----------------------------------------------------------------------------

IncomingCallPage::IncomingCallPage(IncomingCallArgs args)
    : call_(std::make_shared<IncomingCall>(std::move(args))) {
  ensureCallStyles();
  get_style_context()->add_class("call-dark-ground");
  call_->open(*this);
  rebuild();
  show_all();
}

IncomingCallPage::~IncomingCallPage() {
  call_->close();
  if (layers_) Gtk::Bin::remove();
}

void IncomingCallPage::rebuild() {
  const IncomingCall& c = *call_;
  const bool video = c.args().isVideo;
  auto layers = std::make_unique<Gtk::Overlay>();
  layers->add(*ringingGround(video, c.cameraFlag(), c.localRenderer(),
                             c.args().avatarUrl, *this));
  std::vector<Gtk::Widget*> buttons;
  auto call = call_;
  if (video) buttons.push_back(cameraSwitchButton(c.cameraFlag(), [call] { call->toggleCamera(); }));
  buttons.push_back(Gtk::make_managed<CallControlButton>(
      "window-close-symbolic", "拒绝", kCallButtonRed, [call] { call->refuseIncomingCall(); }));
  buttons.push_back(Gtk::make_managed<CallControlButton>(
      "call-start-symbolic", "接听", kCallButtonGreen, [call] { call->answerIncomingCall(); }));
  layers->add_overlay(*callButtonBand(buttons, nullptr));
  if (layers_) {
    Gtk::Bin::remove();
    app::releaseLater(std::move(layers_));
  }
  layers_ = std::move(layers);
  add(*layers_);
  layers_->show_all();
}

// --- the call ----------------------------------------------------------------------------

void IncomingCall::open(IncomingCallPage& page) {
  page_ = &page;
  camera_ = args_.isVideo;
  keepScreenAwake();
  local_->initialize().detach();
  remote_->initialize().detach();
  manager_ = &PeerSessionManager::instance();
  auto self = shared_from_this();
  auto show = [self](const RendererPtr& renderer, const StreamPtr& stream) {
    if (renderer && stream) {
      auto tracks = stream->tracksOf(kMediaVideo);
      renderer->setSource(tracks.empty() ? nullptr : tracks.front()).detach();
    }
    self->rebuildPage();
  };
  manager_->onLocalStream = [self, show](StreamPtr s) { show(self->local_, s); };
  manager_->onAddRemoteStream = [self, show](SessionPtr, StreamPtr s) { show(self->remote_, s); };
  manager_->onRemoveRemoteStream = [self](SessionPtr, StreamPtr) {
    self->remote_->setSource(nullptr).detach();
  };
  prepareIncomingSession().detach();
  liveSub_ = core::eventBus().on<core::LiveMessage>(
      [weak = weak_from_this()](const core::LiveMessage& m) {
        if (auto call = weak.lock()) call->onIncomingCallEvent(m);
      });
}

void IncomingCall::close() {
  if (!page_) return;
  page_ = nullptr;
  ended_ = true;
  allowScreenSleep();
  liveSub_.reset();
}

void IncomingCall::rebuildPage() {
  if (page_) page_->rebuild();
}

void IncomingCall::leave() {
  IncomingCallPage* page = page_;
  close();
  ended_ = true;
  if (page) {
    if (auto* nav = app::navigator()) nav->removePage(*page);
  }
}

core::Task<void> IncomingCall::prepareIncomingSession() {
  auto self = shared_from_this();
  const std::string sessionId = args_.callerId + "-" + core::currentUser.userid();
  try {
    auto offer = readSessionDescription(args_.offerJson);
    if (!offer) throw std::runtime_error("the offer is not a session description");
    core::rtc::SessionDescription description = std::move(*offer);
    SessionPtr existing;
    if (auto it = manager_->sessions.find(sessionId); it != manager_->sessions.end()) {
      existing = it->second;
    }
    auto creating = manager_->createSession(existing, args_.isVideo ? kMediaVideo : kMediaAudio,
                                            args_.callerId, sessionId);
    SessionPtr session = co_await std::move(creating);
    manager_->sessions[sessionId] = session;
    if (session->peerConnection) {
      auto setting = session->peerConnection->setRemoteDescription(std::move(description));
      co_await std::move(setting);
      manager_->flushRemoteCandidates(session);
    }
    session_ = session;
    preparation_ = Preparation::Ready;
    setCameraTrack(*manager_, camera_);
  } catch (...) {
    core::appLog("[calls] the incoming call could not be prepared: " +
                 core::describeError(std::current_exception()));
    preparation_ = Preparation::Failed;
  }
  if (ended_) {
    // Refused or cancelled meanwhile: what the preparation opened goes again.
    if (preparation_ == Preparation::Ready && manager_->sessions.count(sessionId)) {
      manager_->closeSessionById(sessionId);
    }
    co_return;
  }
  rebuildPage();
  if (answerWaiting_) {
    answerWaiting_ = false;
    co_await join();
  }
}

void IncomingCall::answerIncomingCall() {
  if (ended_ || answering_) return;
  if (args_.chatType != proto::CT_P2P) {
    liveJoinApi(args_.roomId, "").detach();
    return;
  }
  if (preparation_ == Preparation::Running) {
    answerWaiting_ = true;
    return;
  }
  join().detach();
}

core::Task<void> IncomingCall::join() {
  auto self = shared_from_this();
  if (preparation_ == Preparation::Failed || !session_) {
    co_await giveUp();
    co_return;
  }
  answering_ = true;
  auto answering = manager_->createAnswer(session_->sessionId,
                                          args_.isVideo ? kMediaVideo : kMediaAudio);
  nlohmann::ordered_json answer = co_await std::move(answering);
  if (ended_) co_return;
  if (!answer.contains("description")) {
    answering_ = false;
    co_await giveUp();
    co_return;
  }
  auto joining = liveJoinApi(args_.roomId, answer["description"].dump());
  std::string text = co_await std::move(joining);
  answering_ = false;
  if (ended_) co_return;
  std::string message;
  if (answerSucceeded(text, &message)) {
    // The call opens with the choice this page showed.
    cameraOn().set(camera_);
    InCallArgs handover{args_.roomId, session_, args_.isVideo, args_.avatarUrl, local_, remote_};
    IncomingCallPage* page = page_;
    close();
    if (auto* nav = app::navigator()) {
      auto next = std::make_unique<InCallPage>(std::move(handover));
      if (page) {
        nav->replacePage(*page, std::move(next));
      } else {
        nav->push(std::move(next));
      }
    }
    co_return;
  }
  if (!nlohmann::json::accept(text)) co_return;  // no answer: the step ends silently
  releaseIncomingMedia();
  app::showToast(message);
  leave();
}

core::Task<void> IncomingCall::giveUp() {
  releaseIncomingMedia();
  leave();
  app::showToast(kConnectFailedToast);
  // The caller stops ringing.
  auto refusing = liveRefuseApi(args_.roomId);
  co_await std::move(refusing);
}

void IncomingCall::refuseIncomingCall() {
  if (ended_) return;
  releaseIncomingMedia();
  leave();
  auto refusing = [](std::string roomId) -> core::Task<void> {
    auto asking = liveRefuseApi(std::move(roomId));
    toastUnlessSucceeded(co_await std::move(asking));
  };
  refusing(args_.roomId).detach();
}

void IncomingCall::releaseIncomingMedia() {
  disposeCallRenderers(local_, remote_);
  if (session_ && manager_ && manager_->sessions.count(session_->sessionId)) {
    manager_->closeSessionById(session_->sessionId);
  }
}

void IncomingCall::onIncomingCallEvent(const proto::LiveMessage& message) {
  if (ended_) return;
  if (message.typ() == kLiveCancel) {
  } else if (message.typ() == kLiveHangUp) {
    app::showToast(kHungUpToast);
  } else {
    return;
  }
  releaseIncomingMedia();
  leave();
}

void IncomingCall::toggleCamera() {
  camera_ = !camera_;
  rebuildPage();
  setCameraTrack(*manager_, camera_);
}

}  // namespace calls
