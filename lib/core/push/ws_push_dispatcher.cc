#include "core/push/ws_push_dispatcher.h"

#include <execinfo.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>

#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/log/log.h"
#include "core/proto/any_util.h"
#include "core/proto/valid_text.h"
#include "core/push/push_handlers.h"
#include "core/push/push_records.h"
#include "core/session/session.h"
#include "core/ws/ws_frame.h"

namespace core {

namespace {

constexpr char kLivePrefix[] = "live_";
constexpr char kLiveVideoUserHandle[] = "live_video_user_handle";
constexpr char kCandidate[] = "candidate";
constexpr int kStackDepth = 32;

// Where the failure was caught, for the log.
std::string stackTrace() {
  void* frames[kStackDepth];
  const int count = backtrace(frames, kStackDepth);
  char** symbols = backtrace_symbols(frames, count);
  std::string out;
  for (int i = 0; symbols && i < count; ++i) {
    if (i > 0) out += '\n';
    out += '#';
    out += std::to_string(i);
    out += ' ';
    out += symbols[i];
  }
  std::free(symbols);
  return out;
}

void toPeerManager(const proto::CommonMessage& message) {
  auto& slot = pushHandlers().peerSignal;
  if (!slot) throw std::logic_error(kPeerManagerMissing);
  slot(message);
}

void onFileSend(const proto::WSMessage& message) {
  auto fileSend = unpackAnyAs<proto::FileSend>(message.data());
  auto& handlers = pushHandlers();
  if (handlers.ensureFileTransfer) handlers.ensureFileTransfer();
  if (fileSend.typ() == kCandidate) {
    proto::CommonMessage candidate;
    candidate.set_info(fileSend.data());
    candidate.set_typ(kCandidate);
    toPeerManager(candidate);
  } else if (handlers.fileSendSignal) {
    handlers.fileSendSignal(fileSend);
  }
}

Container* homeFrame() {
  auto& slot = pushHandlers().homeFrameRef;
  return slot ? slot() : nullptr;
}

void onLive(const proto::WSMessage& message) {
  auto live = unpackAnyAs<proto::LiveMessage>(message.data());
  if (live.typ() != kLiveVideoUserHandle) {
    fireEvent(std::move(live));
    return;
  }
  Container* home = homeFrame();
  if (!home) return;
  auto& handlers = pushHandlers();
  if (handlers.obtainCallController) handlers.obtainCallController(*home);
  if (handlers.dismissToasts) handlers.dismissToasts();
}

void onGroupLiveInvite(const proto::WSMessage& message) {
  auto invite = unpackAnyAs<proto::LiveInviteMessage>(message.data());
  Container* home = homeFrame();
  if (!home) return;
  auto& slot = pushHandlers().groupLiveInvite;
  if (!slot) return;
  slot(*home, GroupLiveInvite{invite.token(), invite.avatarurl(), invite.nickname(),
                              invite.chatid(), invite.roomid()});
}

template <class M>
void fireUnpacked(const proto::WSMessage& message) {
  fireEvent(unpackAnyAs<M>(message.data()));
}

void fireAppEvent(const char* type) { fireEvent(AppEvent{type, ""}); }

}  // namespace

WsPushDispatcher& WsPushDispatcher::instance() {
  static auto* dispatcher = new WsPushDispatcher;  // lives for the process
  return *dispatcher;
}

WsPushDispatcher::WsPushDispatcher()
    : signalCommands_{"new", "bye", "offer", "answer", "candidate", "leave", "keepalive"} {}

bool WsPushDispatcher::isSignalCommand(const std::string& cmd) const {
  return std::find(signalCommands_.begin(), signalCommands_.end(), cmd) != signalCommands_.end();
}

void WsPushDispatcher::dispatchPush(const WsFrame& frame) {
  if (sessionToken.empty()) return;
  try {
    if (!frame.binary) throw std::invalid_argument("a text frame is not a WSMessage");
    proto::WSMessage message;
    if (!message.ParseFromString(frame.data)) {
      throw ProtoDecodeError("the frame is not a WSMessage");
    }
    // The one place pushed text enters; a frame whose ids are not text is dropped (logged).
    if (!mendTexts(message).badId.empty()) return;
    const std::string cmd = message.header().cmd();
    appLog("wsMessage.header.cmd: " + cmd);

    // The first match decides.
    if (cmd == "push_message") {
      fireEvent(std::move(message));
    } else if (cmd == "file_send_message") {
      onFileSend(message);
    } else if (cmd.starts_with(kLivePrefix)) {
      onLive(message);
    } else if (cmd == "invite_apply") {
      fireAppEvent(AppEvent::kInviteApply);
    } else if (cmd == "complete_apply") {
      fireAppEvent(AppEvent::kCompleteApply);
    } else if (cmd == "bot_board_message" || cmd == "bot_board_message_dismiss") {
      fireUnpacked<BotBoardMessage>(message);
    } else if (cmd == "risk_warning") {
      fireUnpacked<RiskWarningMessage>(message);
    } else if (cmd == "updateChatAvatar") {
      fireUnpacked<UpdateChatAvatar>(message);
    } else if (cmd == "updateChatName") {
      fireUnpacked<UpdateChatName>(message);
    } else if (cmd == "agree_invite_apply") {
      fireAppEvent(AppEvent::kAgreeInviteApply);
    } else if (cmd == "blocked_message") {
      auto pushed = unpackAnyAs<proto::PushMessage>(message.data());
      fireEvent(MessageBlockedEvent{pushed.msgid(), pushed.chatid()});
    } else if (cmd == "edit_message") {
      auto pushed = unpackAnyAs<proto::PushMessage>(message.data());
      fireEvent(
          MessageEdit{pushed.msgid(), pushed.chatid(), pushed.content(), pushed.contenttype()});
    } else if (cmd == "stream_message") {
      fireUnpacked<StreamMessage>(message);
    } else if (cmd == "heartbeat_ack") {
      // Its arrival already kept the link alive.
    } else if (cmd == "draft_input") {
      fireUnpacked<MsgInput>(message);
    } else if (isSignalCommand(cmd)) {
      toPeerManager(unpackAnyAs<proto::CommonMessage>(message.data()));
    } else if (cmd == "group_live_invite_add") {
      onGroupLiveInvite(message);
    }
  } catch (const std::exception& e) {
    appLog(std::string("WS消息处理失败: ") + e.what());
    appLog(stackTrace());
  }
}

void onWsMessage(std::int64_t generation, const WsFrame& frame) {
  if (!isSessionCurrent(generation)) return;
  WsPushDispatcher::instance().dispatchPush(frame);
}

}  // namespace core
