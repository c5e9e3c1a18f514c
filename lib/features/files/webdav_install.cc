#include "features/files/webdav_install.h"

#include <gtkmm/window.h>

#include "app/nav/session_reset.h"
#include "core/state/container.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/files/views/webdav_mounts_panel.h"
#include "features/files/webdav_mounts.h"

namespace files {

void installWebdavMounts() {
  app::addSessionResetStep(app::SessionResetStage::lateSessionState,
                           [](core::Container& c) { c.discard(groupMountsProvider); });
  // Until the group's cloud disk dialog takes the button over: the mounts, loaded anew.
  chat::chatPageSlots().openGroupMounts = [](core::Container& container,
                                             const chat::ChatRef& chat, Gtk::Window* parent) {
    if (!parent || chat.chatId.empty()) return;
    startGroupMountsLoad(container, chat.chatId);
    openWebdavMountsPanel(*parent, container, chat.chatId);
  };
}

}  // namespace files
