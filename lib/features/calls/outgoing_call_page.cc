#include "features/calls/outgoing_call_page.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "app/root/navigator.h"
#include "app/root/overlay_entries.h"
#include "app/toast/toast.h"
#include "core/bus/event_bus.h"
#include "core/channels/audio_player.h"
#include "core/log/log.h"
#include "core/push/push_records.h"
#include "core/rtc/rtc.h"
#include "core/state/container.h"
#include "features/calls/call_api.h"
#include "features/calls/call_control_button.h"
#include "features/calls/signal_bodies.h"
#include "features/contacts/address_book_cache.h"
#include "core/proto/conversation.pb.h"
#include "ui/theme/assets.h"
#include "core/text/json_text.h"

namespace calls {

// --- the page ----------------------------------------------------------------------------

OutgoingCallPage::OutgoingCallPage(core::Container& container, OutgoingCallArgs args)
    : call_(std::make_shared<OutgoingCall>(container, std::move(args))) {
  ensureCallStyles();
  get_style_context()->add_class("call-dark-ground");
  call_->open(*this);
  rebuild();
  show_all();
}

OutgoingCallPage::~OutgoingCallPage() {
  call_->close();
  if (layers_) Gtk::Bin::remove();
}

void OutgoingCallPage::rebuild() {
  const OutgoingCall& c = *call_;
  const bool video = c.args().isVideo;
  auto layers = std::make_unique<Gtk::Overlay>();
  layers->add(*ringingGround(video, cameraOn().get(), c.localRenderer(),
                             c.args().conversation.avatarUrl, *this));
  std::vector<Gtk::Widget*> buttons;
  auto call = call_;
  if (video) buttons.push_back(cameraSwitchButton(cameraOn().get(), [call] { call->toggleCamera(); }));
  buttons.push_back(Gtk::make_managed<CallControlButton>("window-close-symbolic", "取消",
                                                         kCallButtonRed,
                                                         [call] { call->endOutgoingCall(); }));
  auto* status = Gtk::make_managed<Gtk::Label>(c.statusText());
  status->get_style_context()->add_class("call-status");
  layers->add_overlay(*callButtonBand(buttons, status));
  if (layers_) {
    Gtk::Bin::remove();
    app::releaseLater(std::move(layers_));
  }
  layers_ = std::move(layers);
  add(*layers_);
  layers_->show_all();
}

// --- the call ----------------------------------------------------------------------------

OutgoingCall::OutgoingCall(core::Container& container, OutgoingCallArgs args)
    : container_(container), args_(std::move(args)),
      player_(std::make_unique<core::AudioPlayer>()) {}

OutgoingCall::~OutgoingCall() = default;

bool OutgoingCall::ringing() const { return ringTimer_.pending(); }

void OutgoingCall::open(OutgoingCallPage& page) {
  page_ = &page;
  auto& conversation = args_.conversation;
  if (conversation.avatarUrl.empty()) {
    auto friends = contacts::friendsById();
    if (auto it = friends->find(conversation.chatId); it != friends->end()) {
      conversation.avatarUrl = it->second.avatarurl();
    }
  }
  local_->initialize().detach();
  remote_->initialize().detach();

  manager_ = &PeerSessionManager::instance();
  auto self = shared_from_this();
  manager_->onCallStateChange = [self](SessionPtr s, CallState state) {
    self->onCallState(s, state);
  };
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

  startTimer_ = core::clock().schedule(kOutgoingStartDelay, [weak = weak_from_this()] {
    if (auto call = weak.lock()) call->startOutgoingCall().detach();
  });
  liveSub_ = core::eventBus().on<core::LiveMessage>(
      [weak = weak_from_this()](const core::LiveMessage& m) {
        if (auto call = weak.lock()) call->onOutgoingCallEvent(m);
      });
  cameraSub_ = cameraOn().listen([this](bool) { rebuildPage(); });
  scheduleTick();
}

void OutgoingCall::scheduleTick() {
  ringTimer_ = core::clock().schedule(kRingTick, [weak = weak_from_this()] {
    if (auto call = weak.lock()) call->onOutgoingRingTick();
  });
}

void OutgoingCall::close() {
  ended_ = true;
  page_ = nullptr;
  startTimer_.cancel();
  ringTimer_.cancel();
  liveSub_.reset();
  cameraSub_.reset();
  player_->stop();
}

void OutgoingCall::rebuildPage() {
  if (page_) page_->rebuild();
}

void OutgoingCall::leave() {
  OutgoingCallPage* page = page_;
  close();
  if (page) {
    if (auto* nav = app::navigator()) nav->removePage(*page);
  }
}

core::Task<void> OutgoingCall::startOutgoingCall() {
  auto self = shared_from_this();
  nlohmann::ordered_json offer;
  try {
    auto inviting = manager_->invitePeer(args_.conversation.chatId,
                                         args_.isVideo ? kMediaVideo : kMediaAudio);
    offer = co_await std::move(inviting);
  } catch (...) {
    core::appLog("[calls] the call could not start: " +
                 core::describeError(std::current_exception()));
  }
  if (ended_) {
    // Cancelled while the offer was being made: nothing rang, the media go again.
    if (!offer.empty()) manager_->closeAllSessions().detach();
    co_return;
  }
  // The track follows the flag the page shows, whatever the last call left it at.
  setCameraTrack(*manager_, cameraOn().get());
  std::string description = offer.contains("description") ? offer["description"].dump() : "null";
  const auto& conv = args_.conversation;
  auto sending = args_.isVideo
                     ? sendVideoCallMessage(container_, conv.chatType, conv.chatId, args_.userIds,
                                            description)
                     : sendVoiceCallMessage(container_, conv.chatType, conv.chatId, args_.userIds,
                                            description);
  CallMessageResult sent = co_await std::move(sending);
  if (ended_) {
    // The user left while the message was on its way: the callee must not ring on.
    if (!sent.msgId.empty()) liveCancelApi(sent.msgId).detach();
    co_return;
  }
  if (sent.msgId.empty()) {
    app::showToast(kStartFailedToast);
    releaseOutgoingMedia();
    leave();
    co_return;
  }
  msgId_ = sent.msgId;
  player_->play(ui::assetPath(kRingtone)).detach();
}

void OutgoingCall::onOutgoingRingTick() {
  ++ringTicks_;
  if (ringTicks_ == kWaitingTick) statusText_ = kWaitingText;
  if (ringTicks_ == kBusyTick) statusText_ = kBusyText;
  if (ringTicks_ == kRetryLaterTick) statusText_ = kRetryLaterText;
  if (ringTicks_ >= kGiveUpTick) {
    ringTimer_.cancel();
    endOutgoingCall();
    return;
  }
  scheduleTick();
  rebuildPage();
}

void OutgoingCall::releaseOutgoingMedia() {
  disposeCallRenderers(local_, remote_);
  if (session_) manager_->closeAllSessions().detach();
}

void OutgoingCall::endOutgoingCall() {
  if (ended_) return;
  releaseOutgoingMedia();
  leave();
  if (msgId_.empty()) return;
  auto cancelling = [](std::string roomId) -> core::Task<void> {
    auto asking = liveCancelApi(std::move(roomId));
    toastUnlessSucceeded(co_await std::move(asking));
  };
  cancelling(msgId_).detach();
}

void OutgoingCall::onOutgoingCallEvent(const proto::LiveMessage& message) {
  if (ended_) return;
  const std::string& typ = message.typ();
  if (typ == kLiveAnswer) {
    if (!manager_) manager_ = &PeerSessionManager::instance();
    // The callee's text: a field of another kind must not throw out of the push handler.
    auto answer = readSessionDescription(message.data());
    auto it = manager_->sessions.find(manager_->selfId + "-" + args_.conversation.chatId);
    if (answer && it != manager_->sessions.end() && it->second->peerConnection) {
      core::rtc::SessionDescription description = std::move(*answer);
      auto setting = [](PeerSessionManager* manager, SessionPtr session,
                        core::rtc::SessionDescription d) -> core::Task<void> {
        co_await session->peerConnection->setRemoteDescription(std::move(d));
        manager->flushRemoteCandidates(session);
      };
      setting(manager_, it->second, std::move(description)).detach();
    }
    InCallArgs handover{msgId_,  session_, args_.isVideo, args_.conversation.avatarUrl,
                        local_, remote_, connecting_};
    OutgoingCallPage* page = page_;
    close();
    if (auto* nav = app::navigator()) {
      auto next = std::make_unique<InCallPage>(std::move(handover));
      if (page) {
        nav->replacePage(*page, std::move(next));
      } else {
        nav->push(std::move(next));
      }
    }
    return;
  }
  if (typ == kLiveRefuse) {
  } else if (typ == kLiveHangUp) {
    app::showToast(kHungUpToast);
  } else if (typ == kLiveBusy) {
    app::showToast(kPeerBusyToast);
  } else {
    return;
  }
  releaseOutgoingMedia();
  leave();
}

void OutgoingCall::onCallState(const SessionPtr& session, CallState state) {
  if (state == CallState::CallStateNew) {
    session_ = session;
    rebuildPage();
  }
  connecting_->report(state);
}

void OutgoingCall::toggleCamera() {
  cameraOn().set(!cameraOn().get());
  setCameraTrack(*manager_, cameraOn().get());
}

}  // namespace calls
