#include "tests/support/standin_message_actions.h"

#include <glib.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <optional>
#include <utility>

#include "core/proto/common.pb.h"
#include "tests/support/standin_http.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr char kActionsRecallPath[] = "v1/msg/recall-msg";
constexpr char kActionsBatchRecallPath[] = "v1/msg/recall-msg-batch";
constexpr char kActionsEditPath[] = "v1/msg/edit-message";
constexpr char kActionsDeletePath[] = "v1/msg/delete";
constexpr char kActionsEditRecordsPath[] = "v1/msg/list-message-edit-record";
constexpr char kActionsForwardMessagePath[] = "v1/msg/msg-forward";
constexpr char kActionsForwardPostPath[] = "v1/community/posts/post-forward";
constexpr char kActionsForwardBoardPath[] = "v1/community/ba/forward";
constexpr char kActionsShareCardPath[] = "v1/friend/share";
// Page length when a request names no size.
constexpr int kActionsRecordsPageSize = 10;
constexpr int kActionsNotFound = 0;

// Seconds; edit times are kept in milliseconds and multiply this by 1000.
std::int64_t actionsNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// A random UUID without its dashes, so 32 hex digits instead of 36 characters.
std::string actionsMsgId() {
  gchar* uuid = g_uuid_string_random();
  std::string id(uuid);
  g_free(uuid);
  id.erase(std::remove(id.begin(), id.end(), '-'), id.end());
  return id;
}

// The answer of the protobuf endpoints: the outcome stands in the message's header, not in the
// HTTP status.
Reply actionsThin(proto::StatusCode code, const std::string& message) {
  proto::common::ThinResponse response;
  response.mutable_header()->set_code(code);
  response.mutable_header()->set_message(message);
  Reply reply;
  reply.contentType = kProtobuf;
  reply.body = response.SerializeAsString();
  return reply;
}

// The same for the JSON endpoints, with null data.
Reply actionsEnvelope(int code, const std::string& msg) {
  Reply reply;
  reply.body = jsonEnvelope(nullptr, code, msg);
  return reply;
}

// Decodes a body for the handlers, and again for the getters at the end that list the requests
// received.
template <class Q>
Q actionsParsed(const RecordedRequest& request) {
  Q q;
  q.ParseFromString(request.body);
  return q;
}

}  // namespace

nlohmann::json editRecord(const std::string& oldText, int contentType, std::int64_t msgTimeMs) {
  // The old content is JSON text inside the JSON record: the text hi is stored as the string
  // {"text":"hi"}, which a reader has to parse a second time.
  return {{"contentOld", nlohmann::json{{"text", oldText}}.dump()},
          {"contentType", contentType},
          {"msgTime", msgTimeMs}};
}

struct MessageActionsStandin::State {
  StandinService* service = nullptr;
  MessagesStandin* histories = nullptr;
  // Refuses the protobuf endpoints (recall, batch recall, edit); `jsonRefusal` does it for delete
  // and the forwards. The edit record list heeds neither, only `httpStatus`.
  std::optional<std::pair<proto::StatusCode, std::string>> refusal;
  std::optional<std::pair<int, std::string>> jsonRefusal;
  // When set, a batch holding an already recalled message is refused with this text; when unset,
  // such messages are simply recalled again.
  std::optional<std::string> recalledBatchRefusal;
  int httpStatus = 200;
  bool pushBack = true;
  pushes::PushSender sender{"u-me", proto::SENDER_TYPE_USER, "我", "", 0};
  // Earlier versions by message id, in the order they were added.
  std::map<std::string, std::vector<nlohmann::json>> records;
  std::function<void(const std::string&, const proto::MsgListResponseMsgItem&)> forwarded;

  // A reply when a status other than 200 is forced, else nothing. Handlers ask this first, so a
  // forced status wins over a refusal and leaves the histories untouched.
  std::optional<Reply> failure() const {
    if (httpStatus == 200) return std::nullopt;
    Reply reply;
    reply.status = httpStatus;
    return reply;
  }

  // Marks the message recalled; false when the chat does not hold it.
  bool recall(const std::string& chatId, const std::string& msgId, proto::ChatType chatType) {
    const std::int64_t now = actionsNow();
    const bool found = histories->update(chatId, msgId, [now](proto::MsgListResponseMsgItem& m) {
      // The recall time doubles as the flag: 0 means not recalled.
      m.set_isrecall(now);
    });
    // With pushes off the recall still counts as done. Past this line the message is known to
    // exist, so the lookup below needs no null check.
    if (!found || !pushBack) return found;
    const proto::MsgListResponseMsgItem* m = histories->find(chatId, msgId);
    pushes::PushedMessage pushed;
    pushed.msgId = msgId;
    pushed.sender = {m->sender().senderid(), m->sender().sendertype(),
                     m->sender().sendernickname(), m->sender().senderavatarurl(),
                     m->sender().isvip()};
    pushed.chatId = chatId;
    pushed.chatType = chatType;
    pushed.contentType = m->contenttype();
    pushed.sequence = m->sequence();
    pushed.sendTime = m->sendtime();
    // The same moment as in the history, so the push and a later history read agree.
    pushed.isRecall = now;
    proto::PushMessage push = pushes::pushMessage(pushed);
    *push.mutable_content() = m->content();
    service->pushBinary(pushes::frame("push_message", push));
    return true;
  }

  Reply recallOne(const RecordedRequest& r) {
    if (auto f = failure()) return *f;
    if (refusal) return actionsThin(refusal->first, refusal->second);
    const auto q = actionsParsed<proto::MsgRecallRequest>(r);
    if (!recall(q.chatid(), q.msgid(), q.chattype())) {
      return actionsThin(proto::CS_MESSAGE_NOT_FOUND, "消息不存在");
    }
    return actionsThin(proto::CS_SUCCESS, "success");
  }

  Reply recallBatch(const RecordedRequest& r) {
    if (auto f = failure()) return *f;
    if (refusal) return actionsThin(refusal->first, refusal->second);
    const auto q = actionsParsed<proto::MsgBatchRecallRequest>(r);
    // All ids are checked before the first recall, so a refused batch changes nothing: with one
    // known and one unknown id, neither is recalled.
    for (const auto& id : q.msgids()) {
      const proto::MsgListResponseMsgItem* m = histories->find(q.chatid(), id);
      if (!m) return actionsThin(proto::CS_MESSAGE_NOT_FOUND, "消息不存在");
      if (recalledBatchRefusal && m->isrecall() != 0) {
        return actionsThin(proto::CS_MESSAGE_NOT_FOUND, *recalledBatchRefusal);
      }
    }
    for (const auto& id : q.msgids()) recall(q.chatid(), id, q.chattype());
    return actionsThin(proto::CS_SUCCESS, "success");
  }

  Reply edit(const RecordedRequest& r) {
    if (auto f = failure()) return *f;
    if (refusal) return actionsThin(refusal->first, refusal->second);
    const auto q = actionsParsed<proto::MsgEditRequest>(r);
    const proto::MsgListResponseMsgItem* m = histories->find(q.chatid(), q.msgid());
    if (!m) return actionsThin(proto::CS_MESSAGE_NOT_FOUND, "消息不存在");
    const std::int64_t nowMs = actionsNow() * 1000;
    // The old text has to be saved before the update below overwrites the message.
    records[q.msgid()].push_back(
        editRecord(m->content().text(), static_cast<int>(m->contenttype()), nowMs));
    histories->update(q.chatid(), q.msgid(), [&](proto::MsgListResponseMsgItem& item) {
      *item.mutable_content() = q.content();
      item.set_contenttype(q.contenttype());
      item.set_edittime(nowMs);
    });
    if (pushBack) {
      // The user's other devices hear of the edit as an edit_message push.
      const proto::MsgListResponseMsgItem* edited = histories->find(q.chatid(), q.msgid());
      pushes::PushedMessage pushed;
      pushed.msgId = q.msgid();
      pushed.sender = {edited->sender().senderid(), edited->sender().sendertype(),
                       edited->sender().sendernickname(), edited->sender().senderavatarurl(),
                       edited->sender().isvip()};
      pushed.chatId = q.chatid();
      pushed.chatType = q.chattype();
      pushed.contentType = q.contenttype();
      pushed.sequence = edited->sequence();
      pushed.sendTime = edited->sendtime();
      proto::PushMessage push = pushes::pushMessage(pushed);
      *push.mutable_content() = q.content();
      service->pushBinary(pushes::frame("edit_message", push));
    }
    return actionsThin(proto::CS_SUCCESS, "success");
  }

  Reply remove(const RecordedRequest& r) {
    if (auto f = failure()) return *f;
    if (jsonRefusal) return actionsEnvelope(jsonRefusal->first, jsonRefusal->second);
    const auto body = nlohmann::json::parse(r.body, nullptr, false);
    if (!body.is_object()) return actionsEnvelope(kActionsNotFound, "参数错误");
    // Missing ids read as empty strings.
    if (!histories->remove(body.value("chatId", ""), body.value("msgId", ""))) {
      return actionsEnvelope(kActionsNotFound, "消息不存在");
    }
    return actionsEnvelope(kStatusSuccess, "success");
  }

  Reply editRecords(const RecordedRequest& r) {
    if (auto f = failure()) return *f;
    const auto body = nlohmann::json::parse(r.body, nullptr, false);
    if (!body.is_object()) return actionsEnvelope(kActionsNotFound, "参数错误");
    // Size and page are raised to at least 1, so the offset below cannot be negative.
    const int size = std::max(1, body.value("size", kActionsRecordsPageSize));
    const int page = std::max(1, body.value("page", 1));
    nlohmann::json list = nlohmann::json::array();
    auto it = records.find(body.value("msgId", ""));
    if (it != records.end()) {
      // Pages count from 1: page 3 with size 10 covers records 20 to 29. A page past the end, like
      // an unknown message id, gives an empty list and still succeeds.
      const std::size_t first = static_cast<std::size_t>(page - 1) * size;
      for (std::size_t i = first; i < it->second.size() && i < first + size; ++i) {
        list.push_back(it->second[i]);
      }
    }
    Reply reply;
    reply.body = jsonEnvelope({{"list", list}});
    return reply;
  }

  // The new message of `chatId` that a forward made of `content`.
  void deliver(const std::string& chatId, proto::ContentType type, const proto::Content& content) {
    // The sequence comes from the target chat, so the copy lines up after what that chat already
    // holds.
    proto::MsgListResponseMsgItem m =
        messageEntry(actionsMsgId(), histories->nextSequence(chatId), content.text(), sender.id);
    m.set_position("right");
    m.set_sendtime(actionsNow());
    m.set_contenttype(type);
    *m.mutable_content() = content;
    // messageEntry got only the sender's id; the rest of the configured sender is filled in here.
    proto::Sender& from = *m.mutable_sender();
    from.set_sendertype(sender.type);
    from.set_sendernickname(sender.nickname);
    from.set_senderavatarurl(sender.avatarUrl);
    from.set_isvip(sender.isVip);
    // Appended before the hook runs, so the hook finds the message in the history. No push is sent
    // from here.
    histories->append(chatId, m);
    if (forwarded) forwarded(chatId, m);
  }

  Reply forward(const RecordedRequest& r, const std::string& path) {
    if (auto f = failure()) return *f;
    if (jsonRefusal) return actionsEnvelope(jsonRefusal->first, jsonRefusal->second);
    const auto body = nlohmann::json::parse(r.body, nullptr, false);
    // An absent receive list reads as null and is refused like one that is no array.
    if (!body.is_object() || !body.value("receive", nlohmann::json()).is_array()) {
      return actionsEnvelope(kActionsNotFound, "参数错误");
    }
    proto::ContentType type = proto::CONTENT_TYPE_TEXT;
    proto::Content content;
    if (path == kActionsForwardMessagePath) {
      const proto::MsgListResponseMsgItem* source =
          histories->findAnywhere(body.value("msgId", ""), nullptr);
      // A recalled message is answered as if it did not exist.
      if (!source || source->isrecall() != 0) return actionsEnvelope(kActionsNotFound, "消息不存在");
      type = source->contenttype();
      // A copy, because the deliveries below append to the histories that `source` points into,
      // possibly to the same chat.
      content = source->content();
      // The forwarded copy does not carry the original's parent.
      content.clear_parent();
    } else if (path == kActionsForwardPostPath) {
      const std::int64_t postId = body.value("postId", std::int64_t{0});
      type = proto::CONTENT_TYPE_POST;
      // Only the post id comes from the request; the rest is sample content.
      content = pushes::sampleContent(proto::CONTENT_TYPE_POST, "");
      content.set_postid(std::to_string(postId));
    } else if (path == kActionsForwardBoardPath) {
      content.set_text("分享了一个板块 #" + std::to_string(body.value("baId", std::int64_t{0})));
    } else {
      // The remaining path, sharing a contact card, becomes a plain text message naming the chat
      // id.
      content.set_text("分享了一张名片：" + body.value("chatId", std::string()));
    }
    for (const auto& target : body["receive"]) {
      // Entries that are no objects are skipped without an error, and an empty list succeeds with
      // nothing delivered.
      if (!target.is_object()) continue;
      deliver(target.value("chatId", std::string()), type, content);
    }
    return actionsEnvelope(kStatusSuccess, "success");
  }
};

MessageActionsStandin::MessageActionsStandin(StandinService& service, MessagesStandin& histories)
    : service_(service), state_(std::make_shared<State>()) {
  state_->service = &service;
  state_->histories = &histories;
  // The handlers hold the state weakly, so requests arriving after this object is gone get a 404
  // instead of touching a dead state.
  std::weak_ptr<State> weak = state_;
  // Binds a path to a member function; the pointer is captured by value, since the handler
  // outlives this constructor.
  auto route = [&](const char* path, Reply (State::*handler)(const RecordedRequest&)) {
    service_.on("POST", path, [weak, handler](const RecordedRequest& r) {
      auto state = weak.lock();
      return state ? ((*state).*handler)(r) : Reply{404, "text/plain", ""};
    });
  };
  route(kActionsRecallPath, &State::recallOne);
  route(kActionsBatchRecallPath, &State::recallBatch);
  route(kActionsEditPath, &State::edit);
  route(kActionsDeletePath, &State::remove);
  route(kActionsEditRecordsPath, &State::editRecords);
  for (const char* path : {kActionsForwardMessagePath, kActionsForwardPostPath, kActionsForwardBoardPath,
                           kActionsShareCardPath}) {
    // Each handler keeps its own copy of the path, by which forward tells the four kinds apart.
    const std::string p = path;
    service_.on("POST", path, [weak, p](const RecordedRequest& r) {
      auto state = weak.lock();
      return state ? state->forward(r, p) : Reply{404, "text/plain", ""};
    });
  }
}

// Stays in force until accept() is called, as does refuseJson.
void MessageActionsStandin::refuse(proto::StatusCode code, const std::string& message) {
  state_->refusal = std::make_pair(code, message);
}

void MessageActionsStandin::refuseRecalledInBatch(const std::string& message) {
  state_->recalledBatchRefusal = message;
}

void MessageActionsStandin::refuseJson(int code, const std::string& msg) {
  state_->jsonRefusal = std::make_pair(code, msg);
}

// Lifts both refusals and the forced status. The batch refusal for recalled messages, the push
// setting, the sender and the records stay as they are.
void MessageActionsStandin::accept() {
  state_->refusal.reset();
  state_->jsonRefusal.reset();
  state_->httpStatus = 200;
}

void MessageActionsStandin::setHttpStatus(int status) { state_->httpStatus = status; }

void MessageActionsStandin::setPushBack(bool push) { state_->pushBack = push; }

void MessageActionsStandin::setSender(pushes::PushSender sender) {
  state_->sender = std::move(sender);
}

void MessageActionsStandin::setEditRecords(const std::string& msgId,
                                           std::vector<nlohmann::json> records) {
  // Replaces the whole list of that message; later edits append to it.
  state_->records[msgId] = std::move(records);
}

std::size_t MessageActionsStandin::editRecordCount(const std::string& msgId) const {
  // find rather than operator[], so asking about an unknown message adds no entry.
  auto it = state_->records.find(msgId);
  return it == state_->records.end() ? 0 : it->second.size();
}

void MessageActionsStandin::onForwarded(
    std::function<void(const std::string&, const proto::MsgListResponseMsgItem&)> hook) {
  // One hook at a time: a new one replaces the old, and an empty function turns it off.
  state_->forwarded = std::move(hook);
}

// Decoded afresh from what the service recorded, without regard to how a request was answered. The
// two getters below work the same way.
std::vector<proto::MsgRecallRequest> MessageActionsStandin::recallRequests() const {
  std::vector<proto::MsgRecallRequest> out;
  for (const auto& r : service_.requestsTo(kActionsRecallPath)) {
    out.push_back(actionsParsed<proto::MsgRecallRequest>(r));
  }
  return out;
}

std::vector<proto::MsgBatchRecallRequest> MessageActionsStandin::batchRecallRequests() const {
  std::vector<proto::MsgBatchRecallRequest> out;
  for (const auto& r : service_.requestsTo(kActionsBatchRecallPath)) {
    out.push_back(actionsParsed<proto::MsgBatchRecallRequest>(r));
  }
  return out;
}

std::vector<proto::MsgEditRequest> MessageActionsStandin::editRequests() const {
  std::vector<proto::MsgEditRequest> out;
  for (const auto& r : service_.requestsTo(kActionsEditPath)) {
    out.push_back(actionsParsed<proto::MsgEditRequest>(r));
  }
  return out;
}

}  // namespace standin
