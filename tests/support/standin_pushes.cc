/*
 * Builds the binary frames a test pushes to a client as if the service had sent them. The typed
 * builders fill one protobuf record and hand it to frame, which wraps it in a WSMessage under a
 * command name and serializes it; commandFrame builds a WSMessage without a record. Chat messages
 * take a longer path: sampleContent makes the body, pushMessage adds sender and chat fields, and
 * messageFrame or editFrame picks the command. Apart from a counter for request ids, nothing is
 * kept between calls.
 */
#include "tests/support/standin_pushes.h"

namespace standin::pushes {

namespace {

// The .invalid top-level domain is reserved and never resolves, so these URLs cannot reach a real
// host.
constexpr char kCdn[] = "https://cdn.standin.invalid/";

// One counter serves frame and commandFrame, so ids differ within a process: "standin-1",
// "standin-2" and so on. It is a plain int, so frames should be built on one thread.
int nextReqId() {
  static int counter = 0;
  return ++counter;
}

}  // namespace

proto::Content sampleContent(proto::ContentType type, const std::string& text) {
  proto::Content c;
  // Set before the switch, so each type carries the caller's text and the cases only add fields or
  // fill in a default.
  c.set_text(text);
  switch (type) {
    case proto::CONTENT_TYPE_IMAGE:
      c.set_imageurl(std::string(kCdn) + "image/demo.png");
      c.set_imagename("demo.png");
      c.set_imagewidth(640);
      c.set_imageheight(480);
      break;
    case proto::CONTENT_TYPE_MARKDOWN:
      // The sample body stands in only for an empty text; a caller's own Markdown is kept. HTML
      // below works the same way.
      if (text.empty()) c.set_text("# 标题\n\n正文");
      break;
    case proto::CONTENT_TYPE_FILE:
      c.set_filename("报告.pdf");
      c.set_fileurl(std::string(kCdn) + "file/report.pdf");
      c.set_filesize(204800);
      break;
    case proto::CONTENT_TYPE_FORM:
      c.set_formjson(R"([{"id":"name","type":"input","label":"姓名"}])");
      break;
    case proto::CONTENT_TYPE_POST:
      c.set_postid("1024");
      c.set_posttitle("周末出游");
      c.set_postcontent("一起去爬山吧");
      c.set_postcontenttype("1");
      break;
    case proto::CONTENT_TYPE_EXPRESSION:
      c.set_imageurl(std::string(kCdn) + "sticker/smile.gif");
      c.set_expressionid("77");
      break;
    case proto::CONTENT_TYPE_HTML:
      if (text.empty()) c.set_text("<p>你好</p>");
      break;
    case proto::CONTENT_TYPE_TIP:
      // A tip carries its text twice, in `text` from above and in `tip`.
      c.set_tip(text);
      break;
    case proto::CONTENT_TYPE_VIDEO:
      c.set_videourl(std::string(kCdn) + "video/clip.mp4");
      c.set_videoduration(12);
      break;
    case proto::CONTENT_TYPE_AUDIO:
      c.set_audiourl(std::string(kCdn) + "audio/voice.m4a");
      c.set_audioduration(5);
      break;
    case proto::CONTENT_TYPE_LIVE_VIDEO:
    case proto::CONTENT_TYPE_LIVE_AUDIO:
      // Both call types share this branch and differ only in the live type; the room is described
      // as JSON in formjson.
      c.set_livetype(type == proto::CONTENT_TYPE_LIVE_VIDEO ? "video" : "audio");
      c.set_formjson(R"({"roomId":"room-1"})");
      break;
    case proto::CONTENT_TYPE_A2UI:
      c.set_formjson(R"({"card":"weather","city":"杭州"})");
      break;
    // Plain text ends up here too, as do types without a case: the text set above is the whole
    // body.
    default:
      break;
  }
  return c;
}

proto::PushMessage pushMessage(const PushedMessage& m) {
  proto::PushMessage push;
  push.set_msgid(m.msgId);
  auto* sender = push.mutable_sender();
  sender->set_senderid(m.sender.id);
  sender->set_sendertype(m.sender.type);
  sender->set_sendernickname(m.sender.nickname);
  sender->set_senderavatarurl(m.sender.avatarUrl);
  sender->set_isvip(m.sender.isVip);
  push.set_recvid(m.recvId);
  push.set_chatid(m.chatId);
  push.set_chattype(m.chatType);
  proto::Content content = sampleContent(m.contentType, m.text);
  // Mentions and invited users are added whatever the content type, so a caller can combine them
  // with any sample body.
  for (const auto& id : m.at) content.add_at(id);
  for (const auto& id : m.inviteUserIds) content.add_liveinviteuserids(id);
  *push.mutable_content() = std::move(content);
  // The type is stored beside the body, not in it. Both come from m.contentType, so they agree
  // unless a caller replaces the content afterwards.
  push.set_contenttype(m.contentType);
  push.set_sendtime(m.sendTime);
  push.set_isrecall(m.isRecall);
  push.set_parentid(m.parentId);
  push.set_sequence(m.sequence);
  return push;
}

std::string frame(const std::string& cmd, const google::protobuf::Message& record) {
  proto::WSMessage message;
  message.mutable_header()->set_reqid("standin-" + std::to_string(nextReqId()));
  message.mutable_header()->set_cmd(cmd);
  // PackFrom stores the record's bytes together with a type URL naming its message type, which
  // lets one `data` field carry different records.
  message.mutable_data()->PackFrom(record);
  // The result is binary and may contain zero bytes, so it belongs in a binary push, not a text
  // one.
  return message.SerializeAsString();
}

std::string messageFrame(const PushedMessage& message) {
  return frame("push_message", pushMessage(message));
}

// The record is built exactly as for a new message; only the command differs, so msgId has to name
// the message being edited.
std::string editFrame(const PushedMessage& message) {
  return frame("edit_message", pushMessage(message));
}

std::string blockedFrame(const std::string& msgId, const std::string& chatId) {
  proto::PushMessage push;
  push.set_msgid(msgId);
  push.set_chatid(chatId);
  return frame("blocked_message", push);
}

std::string streamFrame(const std::string& msgId, const std::string& chatId,
                        const std::string& text) {
  proto::StreamMessage stream;
  stream.set_msgid(msgId);
  stream.set_chatid(chatId);
  stream.set_text(text);
  return frame("stream_message", stream);
}

proto::BotBoardMessage botBoard(const std::string& botId, const std::string& chatId,
                                proto::ChatType chatType, const std::string& content) {
  proto::BotBoardMessage board;
  board.set_botid(botId);
  board.set_chatid(chatId);
  board.set_chattype(chatType);
  board.set_content(content);
  // The board is plain text here; a test wanting another content type changes the returned record
  // before passing it to botBoardFrame.
  board.set_contenttype(proto::BOT_BOARD_CONTENT_TYPE_TEXT);
  board.set_botnickname("看板机器人");
  return board;
}

std::string botBoardFrame(const proto::BotBoardMessage& board) {
  // A dismissal still packs the whole board, so the bot and chat ids travel with it.
  return frame(board.content().empty() ? "bot_board_message_dismiss" : "bot_board_message", board);
}

std::string riskWarningFrame(const std::string& chatId, proto::ChatType chatType,
                             const std::string& content) {
  proto::RiskWarningMessage warning;
  warning.set_chatid(chatId);
  warning.set_chattype(chatType);
  warning.set_content(content);
  return frame("risk_warning", warning);
}

std::string chatNameFrame(const std::string& chatId, proto::ChatType chatType,
                          const std::string& name) {
  proto::UpdateChatName update;
  update.set_chatid(chatId);
  update.set_chattype(chatType);
  update.set_name(name);
  return frame("updateChatName", update);
}

std::string chatAvatarFrame(const std::string& chatId, proto::ChatType chatType,
                            const std::string& avatarUrl) {
  proto::UpdateChatAvatar update;
  update.set_chatid(chatId);
  update.set_chattype(chatType);
  update.set_avatarurl(avatarUrl);
  return frame("updateChatAvatar", update);
}

std::string liveFrame(const std::string& typ, const std::string& roomId, const std::string& chatId,
                      proto::ChatType chatType, const std::string& data,
                      const std::string& userId) {
  proto::LiveMessage live;
  live.set_roomid(roomId);
  live.set_chatid(chatId);
  live.set_chattype(chatType);
  // The same string goes into the record and, below, into the header as the command.
  live.set_typ(typ);
  // Empty arguments skip the setter, which leaves the field unset in the record.
  if (!data.empty()) live.set_data(data);
  if (!userId.empty()) live.set_userid(userId);
  return frame(typ, live);
}

// Leaves `data` unset instead of packing an empty record.
std::string commandFrame(const std::string& cmd) {
  proto::WSMessage message;
  message.mutable_header()->set_reqid("standin-" + std::to_string(nextReqId()));
  message.mutable_header()->set_cmd(cmd);
  return message.SerializeAsString();
}

}  // namespace standin::pushes
