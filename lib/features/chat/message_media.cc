#include "features/chat/message_media.h"

#include "core/imagecache/media_http.h"
#include "core/state/container.h"
#include "features/chat/message_list.h"
#include "features/conversations/current_chat.h"

namespace chat {

MediaSource mediaSourceOf(const std::string& address, bool sentFromThisDevice) {
  if (address.empty()) return MediaSource::none;
  if (core::isWebAddress(address)) return MediaSource::web;
  // Only the plain absolute paths the send path writes; a relative path or a file: URI is
  // nothing this device made.
  if (sentFromThisDevice && address.front() == '/') return MediaSource::localFile;
  return MediaSource::none;
}

bool sentFromThisDevice(core::Container& container, const core::MessageItem& message) {
  const auto chat = conversations::currentChat(container);
  if (!chat || message.msgId.empty()) return false;
  return container.get(messageListProvider, chat->chatId)->sentFromThisDevice(message.msgId);
}

}  // namespace chat
