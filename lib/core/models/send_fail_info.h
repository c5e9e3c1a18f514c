// What a failed send keeps so that "重新发送" can send the message again. Created only when
// a send fails; which fields are set depends on the content type (a text keeps its text,
// mentions and quote, an upload its object key and message id). Every field may be absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/proto/bot.pb.h"
#include "core/proto/enums.pb.h"
#include "core/proto/message.pb.h"
#include "core/proto/user.pb.h"

namespace core {

struct SendFailInfo {
  // The quote a message was sent with, field by field as the composer held it.
  struct Quote {
    std::string msgId;
    std::string preview;
    std::string imageName;
    std::string senderName;
    std::string imageUrl;
    std::string videoUrl;
    std::int64_t videoDuration = 0;
  };

  std::optional<std::string> text;  // a form's JSON for a form message
  std::optional<proto::ChatType> chatType;
  std::optional<std::string> chatId;
  std::optional<proto::Instruction> instruction;
  std::optional<std::vector<proto::User1>> mentions;  // only userId set
  std::optional<proto::ContentType> contentType;
  std::optional<Quote> quotedMessage;
  std::optional<std::string> localPath;  // an image's file on this device
  std::optional<std::string> msgId;      // for the types whose resend keeps the id
  std::optional<std::string> imageKey;
  std::optional<std::string> fileKey;
  std::optional<std::string> fileName;
  std::optional<std::string> expressionId;
  std::optional<std::int64_t> fileSize;
  std::optional<std::int64_t> stickerId;
  std::optional<std::int64_t> stickerPackId;
  // A video's object key and media information, so that a failed video can go again.
  std::optional<std::string> videoKey;
  std::optional<proto::MediaInfo> mediaInfo;
};

// "SendFailInfo{chatId: g1, msgId: ...}" with the fields that are set, in declaration
// order; "SendFailInfo{}" when none is.
std::string toString(const SendFailInfo& info);

}  // namespace core
