// Pushed frames as the service sends them over the WebSocket link: a WSMessage whose
// header names the command and whose `data` packs the command's record. For tests and the
// demo: `service.pushBinary(standin::pushes::messageFrame(message))`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/proto/enums.pb.h"
#include "core/proto/message.pb.h"
#include "core/proto/realtime.pb.h"

namespace standin::pushes {

struct PushSender {
  std::string id;
  proto::SenderType type = proto::SENDER_TYPE_USER;
  std::string nickname;
  std::string avatarUrl;
  std::int64_t isVip = 0;
};

// One chat message. `text` is the text of text, tip and Markdown-like bodies; the other
// content types get a plausible body of their own kind (see sampleContent).
struct PushedMessage {
  std::string msgId;
  PushSender sender;
  std::string recvId;
  std::string chatId;
  proto::ChatType chatType = proto::CT_P2P;
  proto::ContentType contentType = proto::CONTENT_TYPE_TEXT;
  std::string text;
  std::vector<std::string> at;             // mentioned user ids
  std::vector<std::string> inviteUserIds;  // calls
  std::int64_t sequence = 0;
  std::int64_t sendTime = 0;  // seconds
  std::int64_t isRecall = 0;
  std::string parentId;
};

// A body for each content type 1..14 (text, image, Markdown, file, form, post, expression,
// HTML, tip, video, audio, video call, voice call, A2UI); other numbers get the text only.
proto::Content sampleContent(proto::ContentType type, const std::string& text);

proto::PushMessage pushMessage(const PushedMessage& message);

// WSMessage{header{reqId, cmd}, data: Any(record)} as bytes.
std::string frame(const std::string& cmd, const google::protobuf::Message& record);

// "push_message"
std::string messageFrame(const PushedMessage& message);
// "edit_message": the message with its new content.
std::string editFrame(const PushedMessage& message);
// "blocked_message": only msgId and chatId are read.
std::string blockedFrame(const std::string& msgId, const std::string& chatId);
// "stream_message": a piece of text to append to a bot's message.
std::string streamFrame(const std::string& msgId, const std::string& chatId,
                        const std::string& text);
// "bot_board_message" with content, "bot_board_message_dismiss" with an empty one.
std::string botBoardFrame(const proto::BotBoardMessage& board);
proto::BotBoardMessage botBoard(const std::string& botId, const std::string& chatId,
                                proto::ChatType chatType, const std::string& content);
// "risk_warning"
std::string riskWarningFrame(const std::string& chatId, proto::ChatType chatType,
                             const std::string& content);
// "updateChatName", "updateChatAvatar"
std::string chatNameFrame(const std::string& chatId, proto::ChatType chatType,
                          const std::string& name);
std::string chatAvatarFrame(const std::string& chatId, proto::ChatType chatType,
                            const std::string& avatarUrl);
// A "live_..." command, e.g. "live_video_user_cancel" (the command is also the typ); `data`
// carries what the event hands over (the answer description of "live_video_user_answer"),
// `userId` who acted.
std::string liveFrame(const std::string& typ, const std::string& roomId, const std::string& chatId,
                      proto::ChatType chatType, const std::string& data = "",
                      const std::string& userId = "");
// A command without a record: "agree_invite_apply", "invite_apply", "complete_apply".
std::string commandFrame(const std::string& cmd);

}  // namespace standin::pushes
