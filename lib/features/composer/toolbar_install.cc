/*
 * Fills the chat page's toolbar slot with a factory, which builds a new managed ComposerToolbar
 * from the container given at each call, then installs the custom stickers.
 */
#include "features/composer/toolbar_install.h"

#include "features/chat/views/chat_page_slots.h"
#include "features/composer/stickers/custom_stickers.h"
#include "features/composer/views/composer_toolbar.h"

namespace composer {

void installComposerToolbar() {
  chat::chatPageSlots().composerToolbar = [](core::Container& c,
                                             const chat::ChatRef&) -> Gtk::Widget* {
    return Gtk::make_managed<ComposerToolbar>(c);
  };
  installCustomStickers();
}

}  // namespace composer
