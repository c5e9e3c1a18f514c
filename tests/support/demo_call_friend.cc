/*
 * Plays one demo friend in calls with the demo user. Accepted messages and HTTP requests reach the
 * shared State through callbacks holding weak pointers; State starts a Python child for a call,
 * writes it JSON commands and turns its JSON events into pushed frames. An incoming call runs
 * accept, description, delayed answer; a call-back runs offer, pushed invitation, join. roomId
 * ties requests and delayed steps to the current call, and client candidates wait until the peer
 * holds both descriptions. Reads and timers need a running GLib main loop. installCallFriendDemo
 * adds the friend to the demo account, whose stores must exist by then.
 */
#include "tests/support/demo_call_friend.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <deque>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "core/proto/realtime.pb.h"
#include "core/proto/user.pb.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_peer_signal.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_send.h"
#include "tests/support/standin_service.h"

#ifndef STANDIN_CALL_PEER
// This default is a relative path, so it resolves against the working directory of the process; a
// build can define the macro, and Options::peerScript overrides both.
#define STANDIN_CALL_PEER "tests/support/rtc_peers/demo_call_peer.py"
#endif

namespace standin {

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kLiveAnswer[] = "live_video_user_answer";
constexpr char kLiveCancel[] = "live_video_user_cancel";
constexpr char kVideoCallText[] = "视频通话";
// A peer asked to quit is killed if it is still there after this.
constexpr guint kQuitGraceSeconds = 5;
// Candidates the client sent this long before the peer could take them belong to an
// earlier call.
constexpr auto kCandidateShelfLife = std::chrono::seconds(20);

// Gives "" for a missing key, a value that is not a string, or JSON that is not an object.
// json::value would throw on the last two, so fields from requests are read through here.
std::string text(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Parsing without exceptions turns a malformed body into a discarded value, which is not an object
// and so gives "".
std::string roomIdOf(const RecordedRequest& request) {
  const json body = json::parse(request.body, nullptr, false);
  return body.is_object() ? text(body, "roomId") : std::string();
}

// One aiortc process spoken to in JSON lines; its events reach `onEvent` on the main loop.
class PeerProcess {
 public:
  // When the start fails, process stays null: running() is false, send() does nothing and the
  // destructor returns early, so callers need no check of their own.
  PeerProcess(const std::string& script, std::function<void(const json&)> onEvent)
      : core_(std::make_shared<Core>()) {
    core_->onEvent = std::move(onEvent);
    // The null entry ends the list, as g_subprocess_newv takes no count.
    const gchar* argv[] = {kPython, script.c_str(), nullptr};
    GError* error = nullptr;
    core_->process = g_subprocess_newv(
        argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE),
        &error);
    if (!core_->process) {
      g_printerr("larkbay-standin: the demo call peer cannot start: %s\n", error->message);
      g_clear_error(&error);
      return;
    }
    core_->lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(core_->process));
    // Arms the first read; after that, the read callback arms the next one for as long as lines
    // arrive.
    readNext(core_);
  }
  // Asks the process to go and reaps it without waiting; a process that stays is killed.
  ~PeerProcess() {
    // Reads may still complete after this object is gone, since they keep the Core alive. Dropping
    // the handler first stops those late lines from calling into an owner that may be gone too.
    core_->onEvent = nullptr;
    if (!core_->process) return;
    send({{"cmd", "quit"}});
    // Closing the pipe gives the child an end of input as well, besides the quit command.
    g_output_stream_close(g_subprocess_get_stdin_pipe(core_->process), nullptr, nullptr);
    // The boxed reference keeps the Core, and with it the GSubprocess, alive until the exit has
    // been seen.
    g_subprocess_wait_async(
        core_->process, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) { delete static_cast<Keep*>(data); },
        new Keep{core_});
    // The timer gets a raw pointer because the Core's destructor removes the timer, so it cannot
    // fire on a freed Core.
    core_->killTimer = g_timeout_add_seconds(
        kQuitGraceSeconds,
        [](gpointer data) -> gboolean {
          auto* core = static_cast<Core*>(data);
          core->killTimer = 0;
          g_subprocess_force_exit(core->process);
          return G_SOURCE_REMOVE;
        },
        core_.get());
    // Keeps the Core reachable for killRetired, which may have to end the process before the grace
    // time is over.
    retired().push_back(core_);
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // exited follows the child's standard output, not its exit status: it turns true when reading a
  // line yields nothing more, so a closed output already counts as gone.
  bool running() const { return core_->process && !core_->exited; }

  void send(const json& command) {
    if (!running()) return;  // a write to a gone reader would raise SIGPIPE
    // dump() without indentation escapes newlines inside strings, so one command is exactly one
    // line for the reader.
    const std::string line = command.dump() + "\n";
    // This write is synchronous: it holds up the main loop if the child stops reading and the pipe
    // fills.
    g_output_stream_write_all(g_subprocess_get_stdin_pipe(core_->process), line.data(), line.size(),
                              nullptr, nullptr, nullptr);
  }

  // Kills what is left of the processes asked to quit (the stand-in is going).
  static void killRetired() {
    // The list is shared by all PeerProcess objects, so this ends the retired children of every
    // one of them, without leaving them the rest of their grace time.
    for (auto& core : retired()) {
      if (core->killTimer) g_source_remove(core->killTimer);
      core->killTimer = 0;
      if (!core->exited) {
        g_subprocess_force_exit(core->process);
        // Blocks until the killed child is reaped. The main loop may not run again by now, so the
        // asynchronous wait cannot be relied on for it.
        g_subprocess_wait(core->process, nullptr, nullptr);
      }
    }
    retired().clear();
  }

 private:
  // Everything that pending reads, waits and timers need, split from PeerProcess so that it can
  // outlive it.
  struct Core {
    GSubprocess* process = nullptr;
    GDataInputStream* lines = nullptr;
    std::function<void(const json&)> onEvent;
    bool exited = false;
    guint killTimer = 0;
    ~Core() {
      if (killTimer) g_source_remove(killTimer);
      if (lines) g_object_unref(lines);
      if (process) g_object_unref(process);
    }
  };
  // Carries a shared reference through GLib's gpointer user data; whoever takes the pointer back
  // deletes the box and so drops the reference.
  struct Keep {
    std::shared_ptr<Core> core;
  };

  static std::vector<std::shared_ptr<Core>>& retired() {
    static std::vector<std::shared_ptr<Core>> cores;
    return cores;
  }

  // Reads one line and rearms itself from the callback, so there is one read pending at a time and
  // events are handled in the order the child wrote them.
  static void readNext(const std::shared_ptr<Core>& core) {
    g_data_input_stream_read_line_async(
        core->lines, G_PRIORITY_DEFAULT, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          // Takes the box back at once, so that the early return below frees it as well.
          std::unique_ptr<Keep> keep(static_cast<Keep*>(data));
          gsize length = 0;
          gchar* line = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(source), result,
                                                             &length, nullptr);
          // A null line means end of output or a read error. Both end the chain of reads, and from
          // here on send() writes nothing.
          if (!line) {
            keep->core->exited = true;
            return;
          }
          // A line that is not JSON becomes a discarded value; it fails the is_object test below
          // and reading goes on with the next line.
          json event = json::parse(line, nullptr, false);
          g_free(line);
          // The handler may end this process: it is told last and keeps the core alive.
          std::shared_ptr<Core> core = keep->core;
          readNext(core);
          if (event.is_object() && core->onEvent) core->onEvent(event);
        },
        new Keep{core});
  }

  std::shared_ptr<Core> core_;
};

}  // namespace

// Holds the call logic apart from DemoCallFriend, so that callbacks left registered on the service
// can find out through a weak pointer that it is gone.
struct DemoCallFriend::State {
  StandinService* service = nullptr;
  Options options;
  // Expires with the service. Timer steps and peer events test it before they touch the raw
  // service pointer.
  std::weak_ptr<const bool> serviceAlive;

  // The call under way.
  std::unique_ptr<PeerProcess> peer;
  // The id of the message that opened the call, in either direction; requests are matched to the
  // call by it.
  std::string roomId;
  bool friendCalls = false;  // a call-back: the peer made the offer
  bool video = true;
  Clock::time_point acceptedAt;
  bool peerHasBoth = false;          // both descriptions set on the peer: candidates go straight in
  std::vector<json> peerCandidates;  // the peer's own, pushed after its description
  std::deque<std::pair<Clock::time_point, json>> heldCandidates;  // the client's
  guint timer = 0;  // the answer's delay or the call-back's ring
  // Numbers the call-backs, so two asked for within the same second still get different rooms.
  int calls = 0;

  // Also removes the pending timer, whose step holds a plain this.
  ~State() { endCall(); }

  // The caller comes first. With userId "5001", a call the user makes gives "5001-" and the
  // friend's id; a call-back gives the friend's id and then "-5001".
  std::string sessionId() const {
    const std::string caller = friendCalls ? std::string(kDemoCallFriendId) : options.userId;
    const std::string callee = friendCalls ? options.userId : std::string(kDemoCallFriendId);
    return caller + "-" + callee;
  }

  // Safe to repeat with no call under way. heldCandidates stays as it is, because startPeer comes
  // through here and the client may have sent candidates for the new call ahead of its message;
  // flushCandidates sorts out old ones by age.
  void endCall() {
    if (timer) g_source_remove(timer);
    timer = 0;
    peer.reset();
    roomId.clear();
    peerHasBoth = false;
    peerCandidates.clear();
  }

  // Runs step once after delay, replacing whatever step was pending, as there is one timer. A step
  // must set timer to 0 before anything else: its source goes away when it returns, and endCall
  // would otherwise remove an id that is already being finished.
  template <class F>
  void after(std::chrono::milliseconds delay, F step) {
    if (timer) g_source_remove(timer);
    auto* held = new F(std::move(step));
    // The destroy notify frees the copied step whether the timer fired or was removed early.
    timer = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        [](gpointer data) -> gboolean {
          (*static_cast<F*>(data))();
          return G_SOURCE_REMOVE;
        },
        held, [](gpointer data) { delete static_cast<F*>(data); });
  }

  void startPeer(const std::string& room, bool callBack, bool withVideo) {
    // Has to come before the fields are filled in, since it clears roomId and retires the earlier
    // peer.
    endCall();
    roomId = room;
    friendCalls = callBack;
    video = withVideo;
    const std::string script =
        options.peerScript.empty() ? std::string(STANDIN_CALL_PEER) : options.peerScript;
    peer = std::make_unique<PeerProcess>(script, [this](const json& event) { onPeerEvent(event); });
  }

  void onPeerEvent(const json& event) {
    if (serviceAlive.expired()) return;
    const std::string kind = text(event, "event");
    // Candidates are collected, not sent at once, so that the client gets them after the
    // description they belong to.
    if (kind == "candidate") {
      peerCandidates.push_back(event);
    } else if (kind == "description") {
      onPeerDescription(event);
    } else if (kind == "error") {
      g_printerr("larkbay-standin: demo call peer: %s\n", text(event, "message").c_str());
    }
  }

  void onPeerDescription(const json& description) {
    const json sdp = {{"sdp", description.value("sdp", "")},
                      {"type", description.value("type", "")}};
    // In a call-back this description is the peer's offer. The user's answer is still to come, so
    // peerHasBoth stays false until onJoin.
    if (friendCalls) {
      pushCallBack(sdp.dump());
      return;
    }
    // The peer holds the offer and its answer now: candidates may go in.
    peerHasBoth = true;
    flushCandidates();
    // The delay counts from acceptance, so the peer's own working time is part of it. With 3000
    // ms, a peer that needed 800 ms leaves a wait of 2200 ms; one that needed 3500 ms gives -500,
    // which is raised to 0 below, because after() casts to an unsigned type and a negative wait
    // would become a huge one.
    const auto due = acceptedAt + options.answerDelay;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now());
    const std::string room = roomId;
    after(std::max(wait, std::chrono::milliseconds(0)), [this, room, answer = sdp.dump()] {
      timer = 0;
      // The step acts for the room it was made for, not for whichever call is current when it
      // fires.
      if (room != roomId || serviceAlive.expired()) return;
      service->pushBinary(pushes::liveFrame(kLiveAnswer, room, kDemoCallFriendId, proto::CT_P2P,
                                            answer, kDemoCallFriendId));
      pushPeerCandidates();
    });
  }

  // aiortc gathers before it describes: its candidates are in the description and are
  // sent once more the way a trickling client sends them.
  void pushPeerCandidates() {
    for (const json& c : peerCandidates) {
      const json info = {{"from", kDemoCallFriendId},
                         {"candidate",
                          {{"candidate", c.value("candidate", "")},
                           {"sdpMid", c.value("sdpMid", "")},
                           {"sdpMLineIndex", c.value("sdpMLineIndex", 0)}}},
                         {"session_id", sessionId()}};
      service->pushBinary(signalFrame("candidate", info.dump(), kDemoCallFriendId));
    }
    // Clearing the list keeps a candidate from being pushed twice.
    peerCandidates.clear();
  }

  void pushCallBack(const std::string& offer) {
    pushes::PushedMessage message;
    // The message id doubles as the room, which is how the later join, cancel or refuse request is
    // matched to this call.
    message.msgId = roomId;
    message.sender = {kDemoCallFriendId, proto::SENDER_TYPE_USER, kDemoCallFriendName, ""};
    // The service names a one-to-one message's chat by its receiver.
    message.recvId = options.userId;
    message.chatId = options.userId;
    message.chatType = proto::CT_P2P;
    message.contentType = proto::CONTENT_TYPE_LIVE_VIDEO;
    message.text = kVideoCallText;
    message.inviteUserIds = {options.userId};
    message.sendTime = static_cast<std::int64_t>(std::time(nullptr));
    proto::PushMessage push = pushes::pushMessage(message);
    // A listed call's liveType is the server's summary ("通话时长 ..."): none while it rings.
    push.mutable_content()->clear_livetype();
    push.mutable_content()->set_text(kVideoCallText);
    push.mutable_content()->set_formjson(offer);
    // The hook may change the message, so it runs before the frame is built from it.
    if (options.onCallBackPushed) options.onCallBackPushed(push);
    service->pushBinary(pushes::frame("push_message", push));
    pushPeerCandidates();
    const std::string room = roomId;
    // Starts the ring. onJoin removes this timer when the user answers, and endCall when the call
    // ends some other way.
    after(options.ringTimeout, [this, room] {
      timer = 0;
      if (room != roomId || peerHasBoth || serviceAlive.expired()) return;
      // Tells the client before endCall drops the call; room is a copy, so it does not depend on
      // roomId.
      service->pushBinary(pushes::liveFrame(kLiveCancel, room, kDemoCallFriendId, proto::CT_P2P, "",
                                            kDemoCallFriendId));
      endCall();
    });
  }

  // Two kinds of message matter here: a call whose formJson holds an offer with a non-empty sdp,
  // and the exact call-back text. Others are ignored, a call without a usable offer among them,
  // which leaves a running call untouched.
  void onAccepted(const proto::MsgSendRequest& request) {
    if (request.chatid() != kDemoCallFriendId) return;
    const auto type = request.contenttype();
    if (type == proto::CONTENT_TYPE_LIVE_VIDEO || type == proto::CONTENT_TYPE_LIVE_AUDIO) {
      const json offer = json::parse(request.content().formjson(), nullptr, false);
      if (!offer.is_object() || text(offer, "sdp").empty()) return;
      const bool withVideo = type == proto::CONTENT_TYPE_LIVE_VIDEO;
      startPeer(request.msgid(), false, withVideo);
      // Set after startPeer and before the peer can report, as its events arrive through the main
      // loop; onPeerDescription measures the answer delay from it.
      acceptedAt = Clock::now();
      peer->send(
          {{"cmd", "accept"}, {"sdp", text(offer, "sdp")}, {"audio", true}, {"video", withVideo}});
    } else if (type == proto::CONTENT_TYPE_TEXT && request.content().text() == kDemoCallBackText) {
      const std::string room =
          "demo-call-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(++calls);
      // A call still running is not ended now but when the step fires and startPeer replaces it.
      after(options.callBackDelay, [this, room] {
        timer = 0;
        if (serviceAlive.expired()) return;
        startPeer(room, true, true);
        peer->send({{"cmd", "offer"}, {"audio", true}, {"video", true}});
      });
    }
  }

  // The user's answer to a call-back.
  void onJoin(const RecordedRequest& request) {
    const json body = json::parse(request.body, nullptr, false);
    // rtcDescription is a string that itself holds JSON, hence the second parse. A missing one is
    // parsed as "", is discarded and fails the check below.
    const json answer =
        json::parse(body.is_object() ? text(body, "rtcDescription") : "", nullptr, false);
    if (!peer || !answer.is_object() || text(answer, "sdp").empty()) return;
    // The call is answered, so the ring timeout must not cancel it.
    if (timer) g_source_remove(timer);
    timer = 0;
    // The answer is written ahead of the held candidates, and the pipe keeps that order.
    peer->send({{"cmd", "answer"}, {"sdp", text(answer, "sdp")}});
    peerHasBoth = true;
    flushCandidates();
  }

  void onCandidate(const RecordedRequest& request) {
    const json body = json::parse(request.body, nullptr, false);
    // The candidate sits in JSON text inside the body's data string; anything without a candidate
    // object is dropped quietly.
    const json frame = json::parse(body.is_object() ? text(body, "data") : "", nullptr, false);
    if (!frame.is_object() || !frame.contains("candidate") || !frame["candidate"].is_object()) {
      return;
    }
    // Even a candidate that can go straight in passes through the queue, so there is one place
    // that sends them and arrival order is kept.
    heldCandidates.emplace_back(Clock::now(), frame["candidate"]);
    if (peerHasBoth) flushCandidates();
  }

  void flushCandidates() {
    const auto now = Clock::now();
    for (const auto& [at, c] : heldCandidates) {
      // With a shelf life of 20 seconds, a candidate held for 5 is sent and one held for 25 is
      // skipped. Skipped ones are forgotten too, as the list is emptied after the loop.
      if (now - at > kCandidateShelfLife || !peer) continue;
      peer->send({{"cmd", "candidate"},
                  {"candidate", text(c, "candidate")},
                  {"sdpMid", text(c, "sdpMid")},
                  {"sdpMLineIndex", c.value("sdpMLineIndex", 0)}});
    }
    heldCandidates.clear();
  }
};

DemoCallFriend::DemoCallFriend(StandinService& service, SendStandin& sending, Options options)
    : state_(std::make_shared<State>()) {
  state_->service = &service;
  state_->options = std::move(options);
  state_->serviceAlive = service.lifetime();
  // The callbacks below hold this weak pointer, so they neither keep State alive nor use it once
  // the DemoCallFriend is destroyed.
  std::weak_ptr<State> weak = state_;
  sending.onAccepted([weak](const proto::MsgSendRequest& request, std::int64_t, std::int64_t) {
    if (auto state = weak.lock()) state->onAccepted(request);
  });
  // The friend's requests here; the rest go on to the handlers the paths had before.
  service.setHandlerScope([weak](const RecordedRequest& r) {
    auto state = weak.lock();
    // Without a State the request is declined and falls to the earlier handlers.
    if (!state) return false;
    // A candidate request is recognised by its addressee, not by room, so it is accepted even
    // before the call's message has set roomId.
    if (r.path == "v1/file/candidate") {
      const json body = json::parse(r.body, nullptr, false);
      return body.is_object() && text(body, "userId") == kDemoCallFriendId &&
             text(body, "deviceId").empty();
    }
    // An empty roomId matches nothing; otherwise a body without a room would count as the friend's
    // while no call is under way.
    return !state->roomId.empty() && roomIdOf(r) == state->roomId;
  });
  service.on("POST", "v1/file/candidate", [weak](const RecordedRequest& r) {
    if (auto state = weak.lock()) state->onCandidate(r);
    return Reply{.body = jsonEnvelope(nullptr)};
  });
  service.on("POST", "v1/live/join", [weak](const RecordedRequest& r) {
    if (auto state = weak.lock()) state->onJoin(r);
    return Reply{.body = jsonEnvelope(json::object())};
  });
  for (const char* path :
       {"v1/live/cancel", "v1/live/refuse", "v1/live/hang_up", "v1/live/failed"}) {
    service.on("POST", path, [weak](const RecordedRequest&) {
      if (auto state = weak.lock()) state->endCall();
      return Reply{.body = jsonEnvelope(nullptr)};
    });
  }
  // Clears the scope, so handlers registered on the service after this are not limited to the
  // friend's requests.
  service.setHandlerScope({});
}

DemoCallFriend::~DemoCallFriend() {
  // endCall moves the peer to the retired list, and killRetired then ends it at once; in the other
  // order the peer would be left to its grace timer.
  state_->endCall();
  PeerProcess::killRetired();
}

bool DemoCallFriend::peerRunning() const { return state_->peer && state_->peer->running(); }

std::string DemoCallFriend::roomId() const { return state_->roomId; }

}  // namespace standin

namespace standin {

namespace {

constexpr std::int64_t kMinutesAgo = 2;
constexpr std::int64_t kMinute = 60;
// Where the friend's row goes in the demo list: below the first group's.
constexpr std::size_t kRowPlace = 1;
constexpr char kFriendPreview[] = "想试试通话吗？";

// Builds a history line in the friend's name; the opening history and the call-backs recorded
// later both use it.
proto::MsgListResponseMsgItem friendLine(const std::string& msgId, std::int64_t sequence,
                                         const std::string& text, std::int64_t sendTime) {
  proto::MsgListResponseMsgItem item = messageEntry(msgId, sequence, text, kDemoCallFriendId);
  item.set_sendtime(sendTime);
  item.mutable_sender()->set_sendertype(proto::SENDER_TYPE_USER);
  item.mutable_sender()->set_sendernickname(kDemoCallFriendName);
  item.mutable_sender()->set_senderavatarurl(demoAvatarUrl(kDemoCallFriendId, kDemoCallFriendName));
  return item;
}

}  // namespace

// Each part is skipped when its store has not been set up, so this belongs after the installers
// that fill the demo account.
void installCallFriendDemo(StandinService& service) {
  DemoAccount& account = demoAccount(kDemoUserId);
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  const std::string avatar = demoAvatarUrl(kDemoCallFriendId, kDemoCallFriendName);
  if (account.conversations) {
    ConversationEntry row =
        conversationEntry(kDemoCallFriendId, proto::CT_P2P, kDemoCallFriendName, kFriendPreview, 1);
    row.set_avatarurl(avatar);
    row.set_msgtime(now - kMinutesAgo * kMinute);
    account.catalog[kDemoCallFriendId] = row;
    std::vector<ConversationEntry> rows = account.conversations->conversations();
    // The place is capped by the list's length: an empty list takes the row at 0, a longer one at
    // 1.
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(std::min(kRowPlace, rows.size())), row);
    account.conversations->setConversations(std::move(rows));
  }
  if (account.info) {
    proto::User2 user;
    user.set_userid(kDemoCallFriendId);
    user.set_nickname(kDemoCallFriendName);
    user.set_avatarurl(avatar);
    user.mutable_attr()->set_introduction("演示用的好友：视频或语音打给我，响铃 3 秒后我就接听。");
    account.info->putUser(user);
  }
  if (account.histories) {
    // The last line gets the same time as the conversation row, two minutes ago; the two lines
    // before it are a minute older.
    const std::int64_t at = now - kMinutesAgo * kMinute;
    account.histories->setHistory(
        kDemoCallFriendId,
        {friendLine("demo-call-friend-1", 1, "你好，我是演示好友。", at - kMinute),
         friendLine("demo-call-friend-2", 2,
                    std::string("视频或语音打给我，响铃 3 秒后我就接听；发“") + kDemoCallBackText +
                        "”给我，我就给你打过来。",
                    at - kMinute),
         friendLine("demo-call-friend-3", 3, kFriendPreview, at)});
  }
  if (!account.send) return;
  static std::unique_ptr<DemoCallFriend> calls;
  // Destroys the earlier friend before the new one is built. Assigning directly would build the
  // new one first, and the old destructor would then run after the new handlers were in place.
  calls.reset();
  calls = std::make_unique<DemoCallFriend>(
      service, *account.send,
      DemoCallFriend::Options{
          .userId = kDemoUserId, .onCallBackPushed = [avatar](proto::PushMessage& push) {
            push.mutable_sender()->set_senderavatarurl(avatar);
            DemoAccount* keep = &demoAccount(kDemoUserId);
            if (!keep->histories) return;
            // The number is put on the push before the history line is made from it, so both carry
            // the same sequence.
            push.set_sequence(keep->histories->nextSequence(kDemoCallFriendId));
            proto::MsgListResponseMsgItem listed =
                friendLine(push.msgid(), push.sequence(), push.content().text(), push.sendtime());
            // Replaces the plain text content with the pushed one, so that the history line keeps
            // the call's offer as well.
            listed.set_contenttype(push.contenttype());
            *listed.mutable_content() = push.content();
            recordIncomingDemoMessage(*keep, kDemoCallFriendId, proto::CT_P2P, listed, false);
          }});
}

}  // namespace standin
