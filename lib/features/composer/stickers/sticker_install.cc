/*
 * Connects the sticker packs to the rest of the application: registers their styles, gives the
 * message rows a function that opens a pack's preview, and adds a session reset step.
 */
#include "features/composer/stickers/sticker_install.h"

#include "app/nav/session_reset.h"
#include "core/state/container.h"
#include "features/chat/views/row_slots.h"
#include "features/composer/stickers/sticker_packs.h"
#include "features/composer/stickers/views/sticker_pack_preview_dialog.h"
#include "features/composer/stickers/views/sticker_styles.h"
#include "ui/lists/reorderable_list.h"

namespace composer {

void installStickerPacks() {
  registerStickerStyles();
  ui::ReorderableList::ensureStyles();
  chat::rowSlots().openStickerPack = [](Gtk::Widget& context, const std::string& imageUrl,
                                        std::int64_t packId) {
    openStickerPackPreview(context, imageUrl, packId);
  };
  // Discarding the list keeps the next user from starting with the last one's packs.
  app::addSessionResetStep(app::SessionResetStage::stickers,
                           [](core::Container& c) { c.discard(stickerPackListProvider); });
}

}  // namespace composer
