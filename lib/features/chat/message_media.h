// Where a view may load a picture or video that a message names. One rule for every row,
// preview and tap: a message this device sent (the send record of the chat's message list,
// whatever its send state) may name a file of this device by its absolute path; any other
// address must be a web address (http or https). Anything else is loaded from nowhere, so a
// received message can never make the client open a file here. Main loop only.
//
//   switch (chat::mediaSourceOf(url, chat::sentFromThisDevice(container, message))) { ... }
#pragma once

#include <string>

namespace core {
class Container;
struct MessageItem;
}  // namespace core

namespace chat {

enum class MediaSource {
  none,       // nothing to load: the view shows its failed-image box
  web,        // through the image cache, with the CDN Referer
  localFile,  // the file at that absolute path
};

MediaSource mediaSourceOf(const std::string& address, bool sentFromThisDevice);

// Whether the open chat's message list holds `message` as this device sent it.
bool sentFromThisDevice(core::Container& container, const core::MessageItem& message);

}  // namespace chat
