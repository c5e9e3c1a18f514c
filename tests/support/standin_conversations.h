// The stand-in's conversation endpoints: the list (Protocol Buffers, with the hash rule:
// a request that sends the current hash gets an empty list back), the dismissal of a chat's
// unread mark and the move of a chat to the top of the server's order (JSON envelopes).
// The server's list changes through the setters and through those two requests; every
// change gives it a new hash. The state lives as long as the handlers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/proto/conversation.pb.h"
#include "tests/support/standin_service.h"

namespace standin {

using ConversationEntry = proto::ConversationListResponseConversationItem;

// A row of the server's list.
ConversationEntry conversationEntry(const std::string& chatId, proto::ChatType type,
                                    const std::string& name, const std::string& preview = "",
                                    int unread = 0);

class ConversationsStandin {
 public:
  explicit ConversationsStandin(StandinService& service,
                                std::vector<ConversationEntry> conversations = {});

  // Replaces the server's list (a new hash).
  void setConversations(std::vector<ConversationEntry> conversations);
  std::vector<ConversationEntry> conversations() const;
  const std::string& hash() const;

  // While set, the list answers 500 (a failed request).
  void setListFails(bool fails);
  // While set, sort-change answers 500.
  void setSortChangeFails(bool fails);

  // Chat ids of the requests received, in arrival order.
  std::vector<std::string> sortChanges() const;
  std::vector<std::string> dismissals() const;
  // Hashes sent by the list requests, in arrival order.
  std::vector<std::string> listHashes() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace standin
