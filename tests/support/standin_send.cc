#include "tests/support/standin_send.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <utility>

#include "core/proto/message.pb.h"
#include "tests/support/standin_livekit.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr char kSendPath[] = "v1/msg/send-message";
constexpr std::int64_t kFirstSequence = 1000;

}  // namespace

struct SendStandin::State {
  StandinService* service = nullptr;
  // Holds the number the next message gets, not the last one given out.
  std::map<std::string, std::int64_t> nextSequence;
  std::int64_t firstSequence = kFirstSequence;
  std::optional<std::pair<proto::StatusCode, std::string>> refusal;
  int httpStatus = 200;
  std::function<std::chrono::milliseconds(const proto::MsgSendRequest&)> delay;
  bool pushBack = true;
  // Not owned; null means accepted messages are not recorded. It must outlive its use here.
  MessagesStandin* history = nullptr;
  pushes::PushSender sender{"u-me", proto::SENDER_TYPE_USER, "我", "", 0};
  std::vector<proto::MsgSendRequest> requests;
  std::vector<std::function<void(const proto::MsgSendRequest&, std::int64_t, std::int64_t)>>
      accepted;

  Reply answer(const RecordedRequest& recorded) {
    proto::MsgSendRequest request;
    request.ParseFromString(recorded.body);
    // Recorded before any outcome is decided, so failed and refused sends show up in requests() as
    // well.
    requests.push_back(request);
    Reply reply;
    reply.contentType = "application/x-protobuf";
    // Asked before the status checks, so HTTP failures and refusals are held back too.
    if (delay) reply.delay = delay(request);
    // The HTTP status is tested ahead of the refusal, so with both set the client sees the bare
    // status and no protobuf body.
    if (httpStatus != 200) {
      reply.status = httpStatus;
      return reply;
    }
    proto::MsgSendResponse response;
    if (refusal) {
      response.mutable_header()->set_code(refusal->first);
      response.mutable_header()->set_message(refusal->second);
      reply.body = response.SerializeAsString();
      return reply;
    }
    // try_emplace leaves an existing counter alone. A new chat starting at 1000 gets 1000 and
    // stores 1001; if the history then asks for 1005, the next message gets 1005 and 1006 is
    // stored. Failed and refused requests returned above, so they use up no number.
    auto [it, fresh] = nextSequence.try_emplace(request.chatid(), firstSequence);
    (void)fresh;
    // Above whatever else joined the history meanwhile (pushes, an earlier run's messages).
    if (history) it->second = std::max(it->second, history->nextSequence(request.chatid()));
    const std::int64_t sequence = it->second++;
    response.mutable_header()->set_code(proto::CS_SUCCESS);
    response.mutable_header()->set_message("success");
    response.set_sequence(sequence);
    // A call message opens a room the callee joins. A group's room is one of the fake SFU's,
    // named by the message, so its token must be one the SFU takes.
    if (request.contenttype() == proto::CONTENT_TYPE_LIVE_VIDEO ||
        request.contenttype() == proto::CONTENT_TYPE_LIVE_AUDIO) {
      // For a group, the message id is passed on as the room when minting; any other chat gets a
      // plain string derived from that id.
      response.set_livejointoken(
          request.chattype() == proto::CT_GROUP
              ? mintLiveKitToken({sender.id, sender.nickname, request.msgid(), sender.avatarUrl,
                                  sender.nickname})
              : "live-" + request.msgid());
    }
    reply.body = response.SerializeAsString();
    // Runs before the answer is returned, so the push is sent first and a configured delay holds
    // back only the answer.
    deliver(request, sequence);
    return reply;
  }

  void deliver(const proto::MsgSendRequest& request, std::int64_t sequence) {
    // Read once, so the history entry, the listeners and the push agree on the time.
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    if (history) {
      proto::MsgListResponseMsgItem listed =
          messageEntry(request.msgid(), sequence, request.content().text(), sender.id);
      listed.set_position("right");
      listed.set_sendtime(now);
      listed.set_contenttype(request.contenttype());
      *listed.mutable_content() = request.content();
      listed.set_parentid(request.parentid());
      proto::Sender& from = *listed.mutable_sender();
      from.set_sendertype(sender.type);
      from.set_sendernickname(sender.nickname);
      from.set_senderavatarurl(sender.avatarUrl);
      from.set_isvip(sender.isVip);
      history->append(request.chatid(), std::move(listed));
    }
    // A listener must not call onAccepted from here, since growing the vector would invalidate
    // this loop.
    for (const auto& listener : accepted) listener(request, sequence, now);
    if (!pushBack) return;
    pushes::PushedMessage pushed;
    pushed.msgId = request.msgid();
    pushed.sender = sender;
    pushed.chatId = request.chatid();
    pushed.chatType = request.chattype();
    pushed.contentType = request.contenttype();
    pushed.sequence = sequence;
    pushed.parentId = request.parentid();
    pushed.sendTime = now;
    // pushMessage fills in a sample body for the content type; the next line replaces it with the
    // content the client actually sent.
    proto::PushMessage push = pushes::pushMessage(pushed);
    *push.mutable_content() = request.content();
    service->pushBinary(pushes::frame("push_message", push));
  }
};

SendStandin::SendStandin(StandinService& service)
    : service_(service), state_(std::make_shared<State>()) {
  state_->service = &service;
  // The service keeps the handler, so a weak pointer lets the State go with this object; later
  // requests then get a 404.
  std::weak_ptr<State> weak = state_;
  service_.on("POST", kSendPath, [weak](const RecordedRequest& r) {
    auto state = weak.lock();
    return state ? state->answer(r) : Reply{404, "text/plain", ""};
  });
}

void SendStandin::setNextSequence(const std::string& chatId, std::int64_t sequence) {
  // Overwrites the chat's counter, though a recorded history with a higher next number still
  // raises it in answer.
  state_->nextSequence[chatId] = sequence;
}

// Chats that already have a counter keep counting from it.
void SendStandin::setFirstSequence(std::int64_t sequence) { state_->firstSequence = sequence; }

void SendStandin::refuse(proto::StatusCode code, const std::string& message) {
  state_->refusal = std::make_pair(code, message);
}

void SendStandin::accept() { state_->refusal.reset(); }

// Setting 200 again restores normal answers.
void SendStandin::setHttpStatus(int status) { state_->httpStatus = status; }

void SendStandin::setDelay(
    std::function<std::chrono::milliseconds(const proto::MsgSendRequest&)> delay) {
  state_->delay = std::move(delay);
}

void SendStandin::setPushBack(bool push) { state_->pushBack = push; }

void SendStandin::recordInto(MessagesStandin* history) { state_->history = history; }

void SendStandin::onAccepted(
    std::function<void(const proto::MsgSendRequest&, std::int64_t, std::int64_t)> accepted) {
  state_->accepted.push_back(std::move(accepted));
}

void SendStandin::setSender(pushes::PushSender sender) { state_->sender = std::move(sender); }

// Refers to the live list, which grows with later requests; copy it to keep a snapshot.
const std::vector<proto::MsgSendRequest>& SendStandin::requests() const { return state_->requests; }

}  // namespace standin
