/*
 * Carries a call invitation from its arrival to an open page, and runs the path by which a chat
 * starts or joins a group room. An invitation becomes a banner; a one-to-one call that arrives
 * during another is answered busy instead. Accepting leads to openIncomingCallPage or, for a group
 * room, through openRoomOverlay to showRoom. showRoom fills roomOverlay and isInCall reads it, so
 * an open room itself holds back further invitations. The pages are made by callPageFactories(),
 * and banner or dialog actions that touch the controller go through guarded().
 */
#include "features/calls/call_controller.h"

#include <gtkmm.h>

#include <algorithm>
#include <stdexcept>

#include "app/home/home_keys.h"
#include "app/root/navigator.h"
#include "app/toast/toast.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/text/json_text.h"
#include "features/calls/call_banner.h"
#include "features/calls/call_api.h"
#include "features/calls/call_controller_api.h"
#include "features/calls/peer_session_manager.h"
#include "features/composer/message_sender.h"
#include "ui/dialogs/small_confirm.h"
#include "ui/theme/palette.h"

namespace calls {

namespace {

using nlohmann::json;

// The function-local static is built on first use, so the slot can be set or read whatever the
// order in which globals are initialised.
std::function<Gtk::Overlay*()>& hostSlot() {
  static std::function<Gtk::Overlay*()> slot;
  return slot;
}

// Gives "" for a non-object, a missing key or a value that is not a string, so an odd answer does
// not throw here: {"msg": 5} reads as "".
std::string text(const json& object, const char* key) {
  if (!object.is_object()) return "";
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

// Runs an operation whose first step asks isInCall: without the session manager the step
// is dropped, as the manager's own failure says.
template <class F>
void unlessManagerMissing(F&& step) {
  // Since isInCall comes first in a step, a missing manager stops it before anything is shown or
  // sent. Exceptions not derived from std::logic_error pass through to the caller.
  try {
    step();
  } catch (const std::logic_error& e) {
    core::appLog(std::string("[calls] ") + e.what());
  }
}

}  // namespace

// LiveStatus has a single value, so the argument is not looked at.
std::string liveStatusText(LiveStatus) { return "LiveStatus.none"; }

CallPageFactories& callPageFactories() {
  static CallPageFactories factories;
  return factories;
}

void setOverlayHost(std::function<Gtk::Overlay*()> host) { hostSlot() = std::move(host); }

Gtk::Overlay* overlayHost() {
  // A host function that is set decides alone: if it returns null, there is no fallback to the
  // navigator, and callers must handle null.
  if (hostSlot()) return hostSlot()();
  return app::navigator();
}

Gtk::Widget* dialogContext() {
  if (GtkWidget* frame = app::homeFrameContext()) return Glib::wrap(frame);
  return overlayHost();
}

OverlayEntry::OverlayEntry(Gtk::Overlay& host, Gtk::Widget* content)
    : host_(&host), content_(content) {
  content_->show();
  host_->add_overlay(*content_);
}

OverlayEntry::~OverlayEntry() { remove(); }

void OverlayEntry::remove() {
  // Emptying content_ first makes remove() idempotent: the destructor after an explicit remove()
  // finds null and returns, and the widget is not taken out twice.
  Gtk::Widget* gone = std::exchange(content_, nullptr);
  if (!gone) return;
  // Held until a later loop turn: the page may be removing itself from its own handler.
  gone->reference();
  static_cast<Gtk::Container*>(host_)->remove(*gone);
  Glib::signal_idle().connect_once([gone] { gone->unreference(); });
}

CallController::CallController(core::Container& container)
    : core::Notifier<LiveStatus>(LiveStatus::none), container_(container) {}

CallController::~CallController() { *alive_ = false; }

// The returned closure holds a weak pointer, so a banner left on screen does not keep the flag
// alive. The action runs only if the flag still exists and is still true, which the destructor
// ends.
std::function<void()> CallController::guarded(std::function<void()> action) {
  return [alive = std::weak_ptr<bool>(alive_), action = std::move(action)] {
    if (auto a = alive.lock(); a && *a) action();
  };
}

// The manager is fetched before roomOverlay is looked at, so an exception from that lookup comes
// even with a room open. The room test is on the pointer, not on inserted(): whoever closes a room
// must also reset roomOverlay, or the user still counts as being in a call.
bool CallController::isInCall() const {
  const PeerSessionManager& peers = PeerSessionManager::instance();
  if (roomOverlay) return true;
  return peers.hasConnectedCall();
}

void CallController::handleCallInvite(const app::CallInvite& invite) {
  const std::string& self = core::currentUser.userid();
  const auto& ids = invite.inviteUserIds;
  // An invitation that does not list the current user is dropped silently, before the group and
  // one-to-one paths part.
  if (std::find(ids.begin(), ids.end(), self) == ids.end()) return;
  if (invite.chatType == proto::CT_GROUP) {
    handleGroupCallInvite(invite.msgId, invite.senderAvatar, invite.senderNickname,
                          invite.chatId);
    return;
  }
  unlessManagerMissing([&] {
    if (isInCall()) {
      // The room id is a parameter, not a capture: a coroutine's parameters are copied into its
      // frame, while captures live in the lambda object, which is gone once this statement ends.
      // The invitation's msgId serves as the room id.
      spawn([](std::string roomId) -> core::Task<void> {
        auto busy = liveBusyApi(std::move(roomId));
        co_await std::move(busy);
      }(invite.msgId));
      return;
    }
    const char* title = invite.contentType == proto::CONTENT_TYPE_LIVE_AUDIO ? kTitleVoiceInvite
                                                                             : kTitleVideoInvite;
    showCallBanner(
        title, invite.senderAvatar, invite.senderNickname,
        guarded([this, invite] { openIncomingCallPage(invite); }),
        guarded([this, msgId = invite.msgId] { refuseCallInvite(msgId); }));
  });
}

void CallController::handleGroupCallInvite(const std::string& msgId,
                                           const std::string& senderAvatar,
                                           const std::string& senderNickname,
                                           const std::string& chatId) {
  unlessManagerMissing([&] {
    if (isInCall()) return;  // a group invitation is never answered busy
    showCallBanner(
        kTitleGroupInvite, senderAvatar, senderNickname,
        guarded([this, chatId, msgId] { openRoomOverlay(chatId, msgId); }), [] {});
  });
}

// Unlike handleGroupCallInvite, this invitation brings its own token, which reaches the page as
// addToken. Declining either kind sends nothing.
void CallController::handleGroupLiveInvite(const core::GroupLiveInvite& invite) {
  unlessManagerMissing([&] {
    if (isInCall()) return;
    showCallBanner(
        kTitleGroupInvite, invite.avatarUrl, invite.nickname,
        guarded([this, invite] { openRoomOverlay(invite.chatId, invite.roomId, invite.token); }),
        [] {});
  });
}

void CallController::openIncomingCallPage(const app::CallInvite& invite) {
  IncomingCallArgs args{.roomId = invite.msgId,
                        .chatType = invite.chatType,
                        .callerId = invite.senderId,
                        .offerJson = invite.formJson,
                        .avatarUrl = invite.senderAvatar,
                        .isVideo = invite.contentType == proto::CONTENT_TYPE_LIVE_VIDEO};
  if (auto& open = callPageFactories().incomingCallPage) {
    open(container_, args);
  } else {
    core::appLog("[calls] no incoming call page");
  }
}

void CallController::refuseCallInvite(const std::string& msgId) { spawn(refuse(msgId)); }

// Without a readable code nothing is shown. Code 1 gives the fixed refusal toast, and other codes
// show the answer's own msg.
core::Task<void> CallController::refuse(std::string msgId) {
  auto asking = liveRefuseApi(std::move(msgId));
  const json answer = core::parseJson(co_await std::move(asking));
  const auto code = core::answerCode(answer);
  if (!code) co_return;
  app::showToast(*code == 1 ? std::string(kRefusedToast) : text(answer, "msg"));
}

void CallController::openRoomOverlay(const std::string& chatId, const std::string& roomId,
                                     std::optional<std::string> addToken) {
  showRoom(RoomPageArgs{.chatId = chatId, .roomId = roomId, .addToken = std::move(addToken)});
}

// The old room goes first, even if no new one can be made: with no factory, host or page,
// roomOverlay stays empty and isInCall no longer counts a room.
void CallController::showRoom(const RoomPageArgs& args) {
  if (roomOverlay) roomOverlay->remove();
  roomOverlay.reset();
  auto& make = callPageFactories().roomPage;
  Gtk::Overlay* host = overlayHost();
  if (!make || !host) {
    core::appLog("[calls] no room page or no home frame");
    return;
  }
  if (Gtk::Widget* page = make(container_, args)) {
    roomOverlay = std::make_shared<OverlayEntry>(*host, page);
  }
}

void CallController::dismissCallBanner(const core::LiveMessage& message) {
  if (message.typ() == kLiveCancelTyp) app::closeAllToasts();
}

void CallController::startOrJoinVoiceRoom(const std::string& chatId, proto::ChatType,
                                          const std::string& roomId, bool joinDirectly) {
  // The chat's restriction is checked before the call state, so in a restricted chat the user gets
  // that toast even during a call.
  if (!composer::canSendContentType(container_, chatId, proto::CONTENT_TYPE_LIVE_AUDIO)) {
    app::showToast(kVoiceRestrictedToast);
    return;
  }
  unlessManagerMissing([&] {
    if (isInCall()) {
      app::showToast(kInCallToast);
      return;
    }
    // No room id means there is nothing to join yet, so the member picker opens to start a call.
    if (roomId.empty()) {
      if (auto& open = callPageFactories().memberPickerDialog) {
        open(container_, MemberPickerArgs{.chatId = chatId});
      }
      return;
    }
    spawn(addToRoom(chatId, roomId, joinDirectly));
  });
}

// onAddRoomAnswer.
core::Task<void> CallController::addToRoom(std::string chatId, std::string roomId,
                                           bool joinDirectly) {
  auto asking = liveAddApi(roomId, chatId);
  const json answer = core::parseJson(co_await std::move(asking));
  const auto code = core::answerCode(answer);
  if (!code) co_return;
  if (*code != 1) {
    app::showToast(text(answer, "msg"));
    co_return;
  }
  // The token is looked up in steps because data may be absent or not an object; both cases end as
  // an empty token.
  const auto data = answer.find("data");
  const std::string token = data != answer.end() ? text(*data, "joinToken") : "";
  // Success without a token leads to the picker, as if no room had been given. With code 1 and
  // joinToken "t1", the room opens at once if joinDirectly is set; otherwise the user is asked
  // first.
  if (token.empty()) {
    if (auto& open = callPageFactories().memberPickerDialog) {
      open(container_, MemberPickerArgs{.chatId = chatId});
    }
    co_return;
  }
  RoomPageArgs args{.chatId = chatId, .roomId = roomId, .addToken = token};
  if (joinDirectly) {
    showRoom(args);
    co_return;
  }
  Gtk::Widget* context = dialogContext();
  if (!context) co_return;
  // The dialog's action keeps its own copy of args, since this coroutine has ended by the time the
  // user answers.
  ui::SimpleConfirmDialog::show(
      *context, kJoinQuestion, guarded([this, args] { showRoom(args); }), [] {},
      ui::palette().surface);
}

const core::Provider<CallController> callControllerHolder{
    "callControllerHolder",
    [](core::Container& c) { return core::makeHolder<CallController>(c); }};

CallController& callController(core::Container& container) {
  return *container.get(callControllerHolder);
}

}  // namespace calls
