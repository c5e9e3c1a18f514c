// The stand-in's message actions over a MessagesStandin history:
// - v1/msg/recall-msg and v1/msg/recall-msg-batch (Protocol Buffers): the messages are
//   marked recalled at the server's time and, with push-back on, pushed as recalled
//   push_message frames to the open WebSocket connections (the sender's other devices);
// - v1/msg/edit-message (Protocol Buffers): the message takes the new content and type,
//   and its earlier version joins its edit records; with push-back on, the edit is pushed
//   as an edit_message frame to the open WebSocket connections;
// - v1/msg/delete (JSON): the message leaves the history;
// - /v1/msg/list-message-edit-record (JSON): {list} of the message's records, `size` a
//   page, pages from 1;
// - the four forwards /v1/msg/msg-forward, /v1/community/posts/post-forward,
//   /v1/community/ba/forward and /v1/friend/share (JSON): one new message in every chat of
//   `receive`, from the forwarding user.
// A message that the history does not hold is refused (CS_MESSAGE_NOT_FOUND, or code 0).
// Tests can refuse or fail every action and read back the requests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/proto/enums.pb.h"
#include "core/proto/message.pb.h"
#include "core/proto/message_call.pb.h"
#include "tests/support/standin_pushes.h"

namespace standin {

class StandinService;
class MessagesStandin;

// One edit record as the service lists it: contentOld (a JSON text with `text`),
// contentType, msgTime in milliseconds.
nlohmann::json editRecord(const std::string& oldText, int contentType, std::int64_t msgTimeMs);

class MessageActionsStandin {
 public:
  MessageActionsStandin(StandinService& service, MessagesStandin& histories);

  // While set, recall, batch recall and edit answer this code and message (nothing changes).
  void refuse(proto::StatusCode code, const std::string& message);
  // While set, delete and the forwards answer this envelope code and msg.
  void refuseJson(int code, const std::string& msg);
  void accept();
  // While set, a batch recall holding a message that is already recalled is refused with
  // CS_MESSAGE_NOT_FOUND and this message (nothing changes).
  void refuseRecalledInBatch(const std::string& message);
  // While set, every endpoint here answers this HTTP status with an empty body.
  void setHttpStatus(int status);
  // Recalls and edits pushed back over the WebSocket link (on by default).
  void setPushBack(bool push);
  // Who forwards (the signed-in user).
  void setSender(pushes::PushSender sender);
  // The records of a message, oldest first.
  void setEditRecords(const std::string& msgId, std::vector<nlohmann::json> records);
  std::size_t editRecordCount(const std::string& msgId) const;
  // Called for every message a forward put into a chat.
  void onForwarded(
      std::function<void(const std::string& chatId, const proto::MsgListResponseMsgItem&)> hook);

  // The decoded Protocol Buffers requests that arrived, in order.
  std::vector<proto::MsgRecallRequest> recallRequests() const;
  std::vector<proto::MsgBatchRecallRequest> batchRecallRequests() const;
  std::vector<proto::MsgEditRequest> editRequests() const;

  struct State;

 private:
  StandinService& service_;
  std::shared_ptr<State> state_;
};

// The demo's message actions over the demo histories (after them), with edit records for
// the demo's edited messages: 23 for the first one.
void installMessageActionsDemo(StandinService& service);

}  // namespace standin
