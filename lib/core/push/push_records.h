// The bus records of pushed frames. The pushed messages travel on the bus as the decoded
// wire messages themselves; subscribe with eventBus().on<core::LiveMessage>(...) etc.
// MessageEdit is the one record the dispatcher builds from a pushed message.
#pragma once

#include <string>

#include "core/proto/message.pb.h"
#include "core/proto/realtime.pb.h"

namespace core {

using WSMessage = proto::WSMessage;  // a whole "push_message" frame, unpacked by the receiver
using LiveMessage = proto::LiveMessage;
using BotBoardMessage = proto::BotBoardMessage;
using RiskWarningMessage = proto::RiskWarningMessage;
using UpdateChatAvatar = proto::UpdateChatAvatar;
using UpdateChatName = proto::UpdateChatName;
using StreamMessage = proto::StreamMessage;
using MsgInput = proto::MsgInput;

// A message was edited: its new content.
struct MessageEdit {
  std::string msgId{};
  std::string chatId{};
  proto::Content content{};
  proto::ContentType contentType = proto::CONTENT_TYPE_UNKNOWN;
};

}  // namespace core
