// What the demo service remembers while it runs, per demo account: its conversation list,
// pins, chat records, histories and sending, so that whatever the client did (a message
// sent, a chat muted, pinned, removed or read) is what it is told next time it asks. With
// the realtime timeline's progress and the signed-in tokens it can be written to one JSON
// file and read back, so that a restarted stand-in (`--state FILE`) carries on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/proto/message.pb.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_pins.h"
#include "tests/support/standin_send.h"

namespace standin {

struct DemoAccount {
  std::string userId;
  std::string nickname;
  std::unique_ptr<ConversationsStandin> conversations;
  std::unique_ptr<PinsStandin> pins;
  std::unique_ptr<ChatInfoStandin> info;
  std::unique_ptr<MessagesStandin> histories;
  std::unique_ptr<SendStandin> send;
  // The rows the demo starts with, so that a removed chat comes back when it gets a message.
  std::map<std::string, ConversationEntry> catalog;
};

// The account's holders, made empty on first use; installDemoData starts them afresh.
DemoAccount& demoAccount(const std::string& userId);
void resetDemoAccounts();

// The account's sending (after its histories), as `name`.
void installDemoSending(StandinService& service, DemoAccount& account, const std::string& name);

// Ties an account's parts together once they are installed: mute changes reach the chat
// records, and accepted messages the conversation row.
void linkDemoAccount(DemoAccount& account);

// What the conversation list shows of a message: its text, or the kind of message.
std::string demoPreview(const proto::MsgListResponseMsgItem& message);

// A message from someone else that joins a chat of the account: its history and its row
// (preview, time, one more unread, the mention when `mentionsUser`).
void recordIncomingDemoMessage(DemoAccount& account, const std::string& chatId,
                               proto::ChatType chatType,
                               const proto::MsgListResponseMsgItem& message, bool mentionsUser);

// The whole state as JSON, and back (a state of another format is refused).
nlohmann::json demoStateJson();
bool restoreDemoState(const nlohmann::json& state, std::string* error);
// Writes the file through a temporary file renamed over it, so a reader never sees half.
bool saveDemoState(const std::string& path, std::string* error);
// A missing file is no error (the first run); a broken one is.
bool loadDemoState(const std::string& path, std::string* error);

}  // namespace standin
