// PushHub: the conversation list's subscriber of the pushed records. It keeps the rows,
// the message lists, the chat information, the bot boards, the call banner and the risk
// warnings in step with what the server pushes, and plays the message sound. Owned by
// ConversationListNotifier; it subscribes when made, in the order of the records below,
// and the sign-out step cancels the subscriptions before the notifier is discarded.
// Nothing it does is written to disk. Main loop only.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/models/message_item.h"
#include "core/proto/enums.pb.h"
#include "core/proto/message.pb.h"

namespace core {
class Container;
}

namespace conversations {

class ConversationListNotifier;

// Who builds the preview: a received push or the user's own send (they differ for A2UI).
enum class PreviewSource { push, send };

// The preview text of a message by its content type ("图片消息", ...; text and tips show their
// text).
std::string messagePreview(proto::ContentType type, const proto::Content& content,
                           PreviewSource source);

class PushHub {
 public:
  PushHub(ConversationListNotifier& list, core::Container& container);
  ~PushHub();
  PushHub(const PushHub&) = delete;
  PushHub& operator=(const PushHub&) = delete;

  // Cancels every subscription (the sign-out step); the hub receives nothing afterwards.
  void cancelSubscriptions();
  std::size_t subscriptionCount() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// After the user sent a message: the row's preview, in a group prefixed with the user's
// name in that group (else the nickname) and ":".
void updatePreviewAfterSend(core::Container& container, const core::MessageItem& item,
                            proto::ChatType chatType, const std::string& chatId);

}  // namespace conversations
