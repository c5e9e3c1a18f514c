// A pushed chat message: the row, the unread count, the message list, the chat information,
// the message sound and the call invitation.
#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "app/nav/nav_state.h"
#include "app/shell/shell_slots.h"
#include "core/bus/event_bus.h"
#include "core/log/log.h"
#include "core/proto/any_util.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_api.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/message_preview.h"
#include "features/conversations/push_hub_internal.h"
#include "features/me/message_notice.h"
#include "ui/theme/assets.h"

namespace conversations::hub {

namespace {

constexpr char kMessageSound[] = "voice/message.mp3";
constexpr char kGroupNameSeparator[] = ": ";
template <class Field>
void bound(Field& field) {
  if (field.size() > kMaxListEntries) {
    field.DeleteSubrange(kMaxListEntries, field.size() - kMaxListEntries);
  }
}

// The row a push is filed under: the group, or the other side of a one-to-one or bot chat
// (the chat id when the user's own message comes back from another device).
std::string conversationIdOf(const proto::PushMessage& push) {
  if (push.chattype() == proto::CT_GROUP) return push.chatid();
  const std::string& senderId = push.sender().senderid();
  const bool ownEcho = (push.chattype() == proto::CT_P2P || push.chattype() == proto::CT_BOT) &&
                       senderId == push.recvid();
  return ownEcho ? push.chatid() : senderId;
}

bool contains(const google::protobuf::RepeatedPtrField<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

core::MessageItem messageItemOf(const proto::PushMessage& push, bool own) {
  const proto::Sender& sender = push.sender();
  core::MessageItem item;
  item.msgId = push.msgid();
  item.contentType = push.contenttype();
  item.isRecall = push.isrecall();
  item.content = push.content();
  // Whether the user is named was read from the whole lists before.
  boundContentLists(item.content);
  item.position = own ? "right" : "left";
  item.nickname = sender.sendernickname();
  item.avatarUrl = sender.senderavatarurl();
  item.instruction = {push.instruction().name(), push.instruction().instructiontype()};
  item.sendTime = push.sendtime();
  item.sequence = push.sequence();
  item.editTime = 0;
  item.isVip = sender.isvip();
  item.tagGroups.assign(sender.taggroups().begin(), sender.taggroups().end());
  item.senderId = sender.senderid();
  item.senderType = sender.sendertype();
  item.parentId = push.parentid();
  return item;
}

ChatInfoFacts chatInfoOf(core::Container& container, const std::string& chatId) {
  auto& slot = chatSlots().chatInfo;
  return slot ? slot(container, chatId) : ChatInfoFacts{};
}

// Whether the user's switches ask for a sound for this kind of message. A bot's one-to-one
// message arrives with the chat type CT_P2P.
bool switchAllows(const me::MessageNoticeSettings& notice, proto::SenderType senderType,
                  proto::ChatType chatType) {
  if (chatType == proto::CT_GROUP) return notice.groupMessages;
  if (chatType != proto::CT_P2P) return false;
  if (senderType == proto::SENDER_TYPE_USER) return notice.userMessages;
  if (senderType == proto::SENDER_TYPE_BOT) return notice.botMessages;
  return false;
}

void playMessageSound(HubState& hub) {
  auto play = hub.sound.play(ui::assetPath(kMessageSound));
  hub.runs.spawn(std::move(play));
}

void maybePlaySound(HubState& hub, const proto::PushMessage& push,
                    const std::string& conversationId, bool own) {
  if (own) return;
  // The row's mute flag counts as well: the chat information says 0 until it has loaded.
  ConversationRow row = hub.list.findRow(conversationId);
  if (row && row->noNotify != 0) return;
  if (chatInfoOf(hub.container, conversationId).noNotify != 0) return;
  const me::MessageNoticeSettings notice = me::messageNotice(hub.container);
  if (!switchAllows(notice, push.sender().sendertype(), push.chattype())) return;
  if (!hub.sound.isIdle()) return;
  playMessageSound(hub);
}

// One dismissal per chat on its way: pushes meanwhile send one more when it is back, so
// the server's read mark still ends after the newest of them. Every push into the open
// chat sent its own, and a burst filled the HTTP queue with them.
core::Task<void> runDismissals(HubState* hub, std::string chatId) {
  for (;;) {
    auto request = dismissNotification(chatId);
    co_await std::move(request);
    auto again = hub->dismissals.find(chatId);
    if (again == hub->dismissals.end() || !again->second) break;
    again->second = false;
  }
  hub->dismissals.erase(chatId);
}

void dismissPushed(HubState& hub, const std::string& chatId) {
  auto [entry, fresh] = hub.dismissals.try_emplace(chatId, false);
  if (!fresh) {
    entry->second = true;
    return;
  }
  hub.runs.spawn(runDismissals(&hub, chatId));
}

bool isCall(proto::ContentType type) {
  return type == proto::CONTENT_TYPE_LIVE_AUDIO || type == proto::CONTENT_TYPE_LIVE_VIDEO;
}

void handOnCallInvite(const proto::PushMessage& push, const std::string& conversationId) {
  auto& slot = app::shellSlots().handleCallInvite;
  if (!slot) return;
  const proto::Content& content = push.content();
  // The call controller ignores an invitation that does not name the user.
  if (!contains(content.liveinviteuserids(), core::currentUser.userid())) return;
  const proto::Sender& sender = push.sender();
  app::CallInvite invite;
  invite.msgId = push.msgid();
  invite.contentType = push.contenttype();
  invite.senderAvatar = sender.senderavatarurl();
  invite.senderNickname = sender.sendernickname();
  invite.senderId = sender.senderid();
  invite.chatId = conversationId;
  invite.chatType = push.chattype();
  invite.formJson = content.formjson();
  invite.inviteUserIds.assign(content.liveinviteuserids().begin(),
                              content.liveinviteuserids().end());
  slot(invite);
}

}  // namespace

void boundContentLists(proto::Content& content) {
  bound(*content.mutable_at());
  bound(*content.mutable_postimageurl());
  bound(*content.mutable_liveinviteuserids());
}

core::Task<void> onPushMessage(HubState* hub, core::WSMessage message) {
  const std::int64_t generation = core::sessionGeneration;
  if (!core::isSessionCurrent(generation)) co_return;
  const auto push = core::unpackAnyAs<proto::PushMessage>(message.data());
  core::appLog("msg eventbus, pm msgId: " + push.msgid() + " " + std::to_string(push.sequence()));

  core::Container& container = hub->container;
  ConversationListNotifier& list = hub->list;
  const std::string conversationId = conversationIdOf(push);
  const std::string me = core::currentUser.userid();
  const bool own = push.sender().senderid() == me;
  const bool mentionsMe = contains(push.content().at(), me);

  std::string preview = messagePreview(push.contenttype(), push.content(), PreviewSource::push);
  if (push.chattype() == proto::CT_GROUP) {
    preview = push.sender().sendernickname() + kGroupNameSeparator + preview;
  }
  auto& slots = chatSlots();
  {
    // The row changes below reach the list's watchers as one publish.
    ConversationListNotifier::PublishBatch batch(list);
    std::optional<proto::AtRecord> record;
    if (mentionsMe) {
      record.emplace();
      record->set_userid(me);
      record->set_sourcenickname(push.sender().sendernickname());
      record->set_sequence(push.sequence());
    }
    list.updateLastMessage(conversationId, preview, mentionsMe, std::move(record));

    const bool open = openChatId(container) == conversationId;
    if (open || own) {
      dismissPushed(*hub, conversationId);
    } else {
      list.incrementUnread(conversationId);
    }
    list.bringPushedConversationToTop(conversationId);

    const core::MessageItem item = messageItemOf(push, own);
    if (push.isrecall() != 0) {
      if (slots.applyRecall) {
        slots.applyRecall(container, conversationId, item.msgId, push.isrecall());
      }
      list.removeAtRecord(push.sequence(), conversationId);
    } else if (container.get(app::currentChatIdProvider)->get() != conversationId) {
      // Not while the list shows an older stretch of this chat's history.
      if (openChatId(container) == conversationId) {
        // The bus delivers its event a turn after the insert below: the list stands by now.
        if (slots.standByChatList) slots.standByChatList(container);
        core::fireEvent(std::string(core::kMessageListStandby));
      }
      if (slots.addMessage) {
        slots.addMessage(container, conversationId, item, push.sender().sendertype(),
                         push.chattype());
      }
    }
  }

  if (chatInfoOf(container, conversationId).name.empty() && slots.loadChatInfo) {
    // A failed user-information request must not cost the push its sound decision or its
    // call invitation: the rest runs on what is known.
    try {
      auto load = slots.loadChatInfo(container, conversationId, push.chattype());
      co_await std::move(load);
    } catch (const std::exception& e) {
      core::appLog(std::string("会话信息加载失败: ") + e.what());
    }
  }
  if (!core::isSessionCurrent(generation)) co_return;

  maybePlaySound(*hub, push, conversationId, own);
  if (isCall(push.contenttype())) handOnCallInvite(push, conversationId);
}

}  // namespace conversations::hub
