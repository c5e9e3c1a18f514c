// The stand-in's v1/msg/send-message (Protocol Buffers). By default every message is
// accepted with its chat's next sequence (per chat, counting up from nextSequence) and is
// pushed back as push_message to the open WebSocket connections, as the service does for
// the sender's other devices (a client ignores the copy of a message it already lists).
// Tests can refuse messages, delay answers one by one and read back the requests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/proto/enums.pb.h"
#include "core/proto/message_call.pb.h"
#include "tests/support/standin_pushes.h"

namespace standin {

class StandinService;
class MessagesStandin;

class SendStandin {
 public:
  explicit SendStandin(StandinService& service);

  // The sequence the next accepted message of a chat gets (later ones count up).
  void setNextSequence(const std::string& chatId, std::int64_t sequence);
  // Where the numbering of a chat not named by setNextSequence starts.
  void setFirstSequence(std::int64_t sequence);
  // While set, every message is answered with this code and message (no sequence, no push).
  void refuse(proto::StatusCode code, const std::string& message);
  void accept();
  // While set, requests answer with this HTTP status and an empty body.
  void setHttpStatus(int status);
  // How long each answer is held, by request; none: at once.
  void setDelay(std::function<std::chrono::milliseconds(const proto::MsgSendRequest&)> delay);
  // Push accepted messages back over the WebSocket link (on by default).
  void setPushBack(bool push);
  // Accepted messages also join that history, so that a reload lists them: from the
  // sender, at the server's time of acceptance, numbered above the history's newest.
  void recordInto(MessagesStandin* history);
  // Called for every accepted message, after it joined the history; each call adds one
  // more listener, called in the order they were added.
  void onAccepted(std::function<void(const proto::MsgSendRequest& request, std::int64_t sequence,
                                     std::int64_t sendTime)>
                      accepted);
  // Who the pushed and recorded copies come from.
  void setSender(pushes::PushSender sender);

  // The decoded requests that arrived, in order.
  const std::vector<proto::MsgSendRequest>& requests() const;

  struct State;

 private:
  StandinService& service_;
  std::shared_ptr<State> state_;
};

}  // namespace standin
