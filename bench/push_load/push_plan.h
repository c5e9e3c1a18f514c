// The burst both sides of the push load agree on, made from the number of pushes alone:
// 500 conversations (450 groups, 50 one-to-one chats), each with a short history on the
// server, and the pushes spread over them in a fixed order, one in ten to the open chat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/enums.pb.h"

namespace pushload {

inline constexpr int kConversations = 500;
inline constexpr int kGroups = 450;
inline constexpr std::int64_t kHistory = 20;  // messages 1..20 of every chat
inline constexpr int kOpenChatShare = 10;     // every tenth push goes to the open chat
inline constexpr int kPushesPerSecond = 1000;
inline constexpr char kMe[] = "u-me";

struct Conversation {
  std::string chatId;
  proto::ChatType type = proto::CT_GROUP;
  std::string name;
};

struct Push {
  int conversation = 0;  // index into conversations()
  std::string msgId;
  std::int64_t sequence = 0;
  std::string senderId;
  std::string nickname;
  std::string text;
};

const std::vector<Conversation>& conversations();
inline const Conversation& openChat() { return conversations().front(); }

// The pushes in sending order; sequences continue each chat's history.
std::vector<Push> planPushes(int count);

// "<chatId>-<sequence>", the history's ids too.
std::string messageId(const std::string& chatId, std::int64_t sequence);

// The conversation row's preview after `push`: "nickname: text" in groups.
std::string previewOf(const Push& push);

}  // namespace pushload
