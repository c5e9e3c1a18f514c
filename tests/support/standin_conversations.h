// The stand-in's conversation endpoints: the list (Protocol Buffers, with the hash rule:
// a request that sends the current hash gets an empty list back), the dismissal of a chat's
// unread mark and the move of a chat to the top of the server's order (JSON envelopes).
// The server's list changes through the setters and through those two requests; every
// change gives it a new hash (a digest of the rows, so a restarted stand-in with another list
// never repeats a hash a client stored). Dismissal clears the unread count and the mention
// mark (the mention records stay listed). The state lives as long as the handlers.
#pragma once

#include <cstdint>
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

  // A new message of a chat, as the service records it: the row's preview and time, the row
  // moved to the top, one more unread for a message from someone else, and a mention of the
  // user (by who, at the message's sequence) marked. A chat not in the list gets
  // `absentRow` back at the top (a removed chat that gets a message); none: nothing.
  struct NewMessage {
    std::string chatId;
    std::string preview;
    std::int64_t time = 0;
    bool fromOthers = false;
    std::string mentionedBy;  // empty: no mention
    std::int64_t sequence = 0;
  };
  void recordMessage(const NewMessage& message, const ConversationEntry* absentRow = nullptr);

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
