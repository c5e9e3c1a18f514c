/*
 * Derives the chats and the burst by index arithmetic, with no clock or random source, so equal
 * counts give equal pushes in any process. The chat table is built first; planning indexes into it
 * and keeps one running sequence per chat, and the preview looks its chat up by the same index.
 */
#include "bench/push_load/push_plan.h"

namespace pushload {

namespace {

constexpr int kSenders = 37;
constexpr int kSpreadStep = 7919;  // a prime: the other chats take turns in a scattered order
constexpr int kLongEvery = 4;

std::vector<Conversation> makeConversations() {
  std::vector<Conversation> out;
  out.reserve(kConversations);
  for (int i = 0; i < kConversations; ++i) {
    const std::string n = std::to_string(i);
    // Indexes 0 to 449 become groups and 450 to 499 one-to-one chats, so the open chat, index 0,
    // is a group.
    if (i < kGroups) {
      out.push_back({"g-" + n, proto::CT_GROUP, "群聊 " + n});
    } else {
      out.push_back({"u-" + n, proto::CT_P2P, "好友 " + n});
    }
  }
  return out;
}

}  // namespace

const std::vector<Conversation>& conversations() {
  static const std::vector<Conversation> all = makeConversations();
  return all;
}

std::string messageId(const std::string& chatId, std::int64_t sequence) {
  return chatId + "-" + std::to_string(sequence);
}

std::vector<Push> planPushes(int count) {
  const auto& chats = conversations();
  std::vector<std::int64_t> sequences(chats.size(), kHistory);
  std::vector<Push> out;
  out.reserve(static_cast<std::size_t>(count));
  const int others = kConversations - 1;
  for (int k = 0; k < count; ++k) {
    Push p;
    // k = 10 goes to chat 0; k = 1 gives 7919 % 499 = 434, so chat 435. The 64-bit product keeps
    // large counts from overflowing int.
    p.conversation = k % kOpenChatShare == 0
                         ? 0
                         : 1 + static_cast<int>((std::int64_t{k} * kSpreadStep) % others);
    const Conversation& chat = chats[static_cast<std::size_t>(p.conversation)];
    // Incremented before use: a chat's first push is 21, right after its history.
    p.sequence = ++sequences[static_cast<std::size_t>(p.conversation)];
    p.msgId = messageId(chat.chatId, p.sequence);
    if (chat.type == proto::CT_GROUP) {
      p.senderId = "u-s" + std::to_string(k % kSenders);
      p.nickname = "成员" + std::to_string(k % kSenders);
    } else {
      p.senderId = chat.chatId;  // a one-to-one chat is filed under its sender
      p.nickname = chat.name;
    }
    p.text = "第" + std::to_string(p.sequence) + "条：今天的发布计划照常进行";
    if (k % kLongEvery == 0) p.text += "，请大家在下班前把各自负责的部分检查一遍，有问题随时说。";
    out.push_back(std::move(p));
  }
  return out;
}

// The bench compares this string exactly with the row's content.
std::string previewOf(const Push& push) {
  const Conversation& chat = conversations()[static_cast<std::size_t>(push.conversation)];
  return chat.type == proto::CT_GROUP ? push.nickname + ": " + push.text : push.text;
}

}  // namespace pushload
