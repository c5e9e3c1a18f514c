// What the conversation list and the push hub call of the message view, voice messages and
// calls, which are built on top of this feature. Each fills its slots once at start-up; an
// empty slot does nothing (readers get an empty answer). Tests fill them with fakes.
// Main loop only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/async/task.h"
#include "core/models/message_item.h"
#include "core/proto/enums.pb.h"
#include "core/push/push_records.h"
#include "features/conversations/conversation_item.h"

namespace core {
class Container;
}

namespace conversations {

// The few fields of a chat's information record that this feature reads.
struct ChatInfoFacts {
  std::string name;  // "" until the information has loaded
  int noNotify = 0;
  std::string myGroupNickname;
};

struct ChatSlots {
  // The message list of a chat (created on first use).
  std::function<void(core::Container&, const std::string& chatId, const core::MessageItem& item,
                     proto::SenderType senderType, proto::ChatType chatType)>
      addMessage;
  std::function<void(core::Container&, const std::string& chatId, const std::string& msgId,
                     std::int64_t recallTime)>
      applyRecall;
  std::function<void(core::Container&, const core::MessageEdit& edit)> applyEdit;
  std::function<void(core::Container&, const std::string& chatId, const std::string& msgId)>
      removeMessage;
  // Appends `text` to the text of the message `msgId`; the list is published again even when
  // no message matched.
  std::function<void(core::Container&, const std::string& chatId, const std::string& msgId,
                     const std::string& text)>
      applyStreamChunk;

  // The chat information record of a chat.
  std::function<ChatInfoFacts(core::Container&, const std::string& chatId)> chatInfo;
  // Loads it: a one-to-one chat completes when the information has arrived (a failure is
  // raised); groups and bots only start their loads.
  std::function<core::Task<void>(core::Container&, const std::string& chatId,
                                 proto::ChatType chatType)>
      loadChatInfo;
  std::function<void(core::Container&, const std::string& chatId, const std::string& avatarUrl)>
      setChatInfoAvatar;
  std::function<void(core::Container&, const std::string& chatId, const std::string& name)>
      setChatInfoName;

  // Local changes of the record that the list's menus and the pin strip make.
  std::function<void(core::Container&, const std::string& chatId, int noNotify)>
      setChatInfoNoNotify;
  std::function<void(core::Container&, const std::string& chatId, int isSticky)> setChatInfoSticky;

  // The composer's pop-ups (instruction and mention candidates, the chosen instruction) are
  // reset when another chat is opened from the list or the pin strip.
  std::function<void(core::Container&)> resetComposerPopups;

  // The loads of an opened chat (read mark, information, messages, instructions, boards...).
  std::function<void(core::Container&, const ConversationRow& conversation)> loadChatContext;
  // Stops the voice message that plays, if any; not waited for.
  std::function<void(core::Container&)> stopVoicePlayback;

  // The chat list's scroll controller: whether it is attached to a list, and a jump to the
  // newest message (offset 0).
  std::function<bool(core::Container&)> chatScrollAttached;
  std::function<void(core::Container&)> jumpChatListToNewest;
  // Keeps the chat list's rows on screen still through the insertion that follows at once
  // (the bus event "MESSAGE-LIST-STANDBY" arrives only after it).
  std::function<void(core::Container&)> standByChatList;

  // Calls: an invitation goes to app::shellSlots().handleCallInvite; a cancelled call closes
  // the incoming-call banner (every open toast overlay).
  std::function<void(core::Container&, const core::LiveMessage& message)> dismissCallBanner;
};

ChatSlots& chatSlots();

}  // namespace conversations
