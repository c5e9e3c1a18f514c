#include "features/composer/media_install.h"

#include "core/async/worker.h"
#include "features/composer/chat_drop.h"
#include "features/composer/clipboard_paste.h"

namespace composer {

void installMediaSends() {
  installChatDrop();
  // The last run's pasted files: nothing reads them any more.
  core::runOnWorker([] { emptyPasteFolder(); }).detach();
}

}  // namespace composer
