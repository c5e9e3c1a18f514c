// Forwarding into up to 10 conversations at once: a chat message, a community post or
// board, or the card of a user, group or bot, with one request whose `receive` list names
// every target. The forward dialog gives sendForward what it was opened with and what the
// user ticked, and handles the answer body. Each request carries this device's Device-Id
// (a default header of the JSON client) and raises its failure. Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/proto/enums.pb.h"

namespace chat {

inline constexpr std::size_t kMaxForwardTargets = 10;
inline constexpr char kForwardNoTarget[] = "请选择转发对象";
inline constexpr char kForwardTooMany[] = "最多选择10个转发对象";
inline constexpr char kForwardNoChatType[] = "请求错误请重试";

// What the opener gives; each kind leaves the others at 0 or empty.
struct ForwardArgs {
  std::int64_t postId = 0;
  std::string msgId;
  std::int64_t baId = 0;
  // A message's chat, or the chat whose card is shared.
  std::string chatId;
  proto::ChatType chatType = proto::CT_UNKNOWN;
  // The message's chat as the forward names it (forwardChatTypeCode); 0 otherwise.
  int chatTypeCode = 0;
};

// One ticked target: its chat id and the code of the tab it was ticked in (1 friend,
// 2 group, 3 bot).
struct ForwardTarget {
  std::string chatId;
  int chatType = 0;
};

enum class ForwardKind { board, post, message, chatCard };

// 4 for the chat "big", else 1, 2 or 3 for one-to-one, group and bot chats, 0 otherwise.
int forwardChatTypeCode(const std::string& chatId, proto::ChatType chatType);

// The targets in the order given, as [{chatId, chatType}, ...].
nlohmann::ordered_json receiveList(const std::vector<ForwardTarget>& targets);

// POST /v1/friend/share {chatId, chatType (its number), receive}: the body.
core::Task<std::string> shareChatCard(std::string chatId, int chatType,
                                      std::vector<ForwardTarget> receive);
// POST /v1/msg/msg-forward {msgId, chatType, receive}: the body.
core::Task<std::string> forwardMessage(std::string msgId, int chatTypeCode,
                                       std::vector<ForwardTarget> receive);
// POST /v1/community/posts/post-forward {postId, receive}: the body.
core::Task<std::string> forwardPost(std::int64_t postId, std::vector<ForwardTarget> receive);
// POST /v1/community/ba/forward {baId, receive}: the body.
core::Task<std::string> forwardBoard(std::int64_t baId, std::vector<ForwardTarget> receive);

using ForwardAnswer = std::function<void(ForwardKind kind, const std::string& body)>;

// The dialog's "发送": no target toasts kForwardNoTarget, more than 10 kForwardTooMany, and
// nothing is sent. Otherwise the request of the kind the arguments name, in the order
// board, post, message, chat card (a message without a chat type code toasts
// kForwardNoChatType instead); each body goes to `onAnswer`. A failed request is raised and
// reaches no handler.
core::Task<void> sendForward(ForwardArgs args, std::vector<ForwardTarget> selection,
                             ForwardAnswer onAnswer);

}  // namespace chat
