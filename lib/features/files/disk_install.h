// The group cloud disk's start-up: the chat header's cloud button opens the disk dialog,
// and the disk's holders go with the session.
#pragma once

namespace files {

void installChatDisk();

}  // namespace files
