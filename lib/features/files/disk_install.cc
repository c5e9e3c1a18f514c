#include "features/files/disk_install.h"

#include <gtkmm/window.h>

#include "app/nav/session_reset.h"
#include "core/state/container.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/files/disk_state.h"
#include "features/files/disk_transfer.h"
#include "features/files/views/disk_page.h"

namespace files {

void installChatDisk() {
  app::addSessionResetStep(app::SessionResetStage::lateSessionState, [](core::Container& c) {
    c.discard(diskFileListProvider);
    c.discard(diskUsageProvider);
    c.discard(diskUploadsProvider);
  });
  // The disk dialog holds the mounts panel as its last tab, so it takes the button over.
  chat::chatPageSlots().openGroupMounts = [](core::Container& container, const chat::ChatRef& chat,
                                             Gtk::Window* parent) {
    if (!parent || chat.chatId.empty()) return;
    openChatCloudDisk(*parent, container, chat.chatId);
  };
}

}  // namespace files
