/*
 * Builds the list item for a message being sent and converts its mentions and quote into the forms
 * that the content and the failure record carry. Nothing here changes the message list; adding the
 * item is up to the caller. The quote conversions work in pairs with the resend, which reads back
 * what they wrote.
 */
#include "features/composer/send_local_echo.h"

#include <unordered_set>
#include <utility>

#include "core/session/session.h"
#include "features/chat/chat_info.h"
#include "features/composer/send_chat_state.h"
#include "ui/format/dates.h"

namespace composer {
namespace {

constexpr char kOwnPosition[] = "right";
constexpr std::int64_t kMillisPerSecond = 1000;

}  // namespace

// sendStatus is left unset, which marks the item as pending until handleSendResponse sets success
// or failure.
core::MessageItem buildLocalEcho(core::Container& container, std::string msgId,
                                 proto::ContentType contentType, proto::Content content,
                                 proto::ChatType chatType, const std::string& chatId,
                                 const proto::Instruction& instruction, std::string parentId) {
  const proto::User& me = core::currentUser;
  core::MessageItem item;
  item.msgId = std::move(msgId);
  item.contentType = contentType;
  item.isRecall = 0;
  item.content = std::move(content);
  item.position = kOwnPosition;
  item.nickname = me.nickname();
  if (chatType == proto::CT_GROUP) {
    const chat::ChatInfo& info = chatInfoOf(container, chatId);
    // An empty group nickname leaves the account's own name in place.
    if (!info.myGroupNickname.empty()) item.nickname = info.myGroupNickname;
    item.tagGroups = info.tagGroups;
  }
  item.avatarUrl = me.avatarurl();
  item.instruction.name = instruction.name();
  item.instruction.instructionType = instruction.instructiontype();
  // Seconds, like every other message of the list (the service's unit).
  item.sendTime = ui::wallClockMillis() / kMillisPerSecond;
  item.sequence = 0;
  item.editTime = 0;
  item.isVip = me.isvip();
  item.senderId = me.userid();
  item.senderType = proto::SENDER_TYPE_USER;
  item.parentId = std::move(parentId);
  return item;
}

// Keeps the first of each id and the order of mention: a, b, a gives a, b. The set only answers
// whether an id was seen; the vector holds the order.
std::vector<std::string> uniqueMentionIds(const std::vector<proto::User1>& mentions) {
  std::vector<std::string> ids;
  std::unordered_set<std::string> seen;
  for (const auto& user : mentions) {
    if (seen.insert(user.userid()).second) ids.push_back(user.userid());
  }
  return ids;
}

// Drops everything but the ids. Repeated users stay, unlike in uniqueMentionIds, so the result has
// as many entries as the input.
std::vector<proto::User1> mentionIdsOnly(const std::vector<proto::User1>& mentions) {
  std::vector<proto::User1> out;
  out.reserve(mentions.size());
  for (const auto& user : mentions) out.emplace_back().set_userid(user.userid());
  return out;
}

void applyQuoteFields(const QuotedMessage& quote, proto::Content& content) {
  content.set_parent(quote.preview);
  content.set_parentimgname(quote.imageName);
  content.set_parentimgurl(quote.imageUrl);
  content.set_parentvideourl(quote.videoUrl);
  content.set_parentvideoduration(quote.videoDuration);
  // For an image or video quote the sender's name and the colon replace the preview set above.
  // quoteOf relies on this form to recover the name when no failure record was kept.
  if (!quote.imageName.empty() || !quote.videoUrl.empty()) {
    content.set_parent(quote.senderName + kMediaQuoteColon);
  }
}

core::SendFailInfo::Quote failQuoteOf(const QuotedMessage& quote) {
  // Filled by position, so the order must follow the fields of Quote; two swapped strings would
  // still compile.
  return {quote.msgId,    quote.preview,  quote.imageName,    quote.senderName,
          quote.imageUrl, quote.videoUrl, quote.videoDuration};
}

// The reverse of failQuoteOf. A field added to the quote has to go into both, or it is lost when a
// failed message is sent again.
QuotedMessage quoteOfFail(const core::SendFailInfo::Quote& quote) {
  QuotedMessage out;
  out.msgId = quote.msgId;
  out.preview = quote.preview;
  out.imageName = quote.imageName;
  out.senderName = quote.senderName;
  out.imageUrl = quote.imageUrl;
  out.videoUrl = quote.videoUrl;
  out.videoDuration = quote.videoDuration;
  return out;
}

}  // namespace composer
