#include "features/composer/install.h"

#include "features/composer/composer_input_install.h"
#include "features/composer/composer_lists.h"
#include "features/composer/media_install.h"
#include "features/composer/paste_text.h"
#include "features/composer/row_mention.h"
#include "features/composer/send_install.h"
#include "features/composer/session_reset_steps.h"
#include "features/composer/stickers/sticker_install.h"

namespace composer {

void install() {
  installComposerLists();
  installMessageSender();
  installRowMention();
  installComposerInput();
  installPasteText();
  installComposerResetSteps();
  installStickerPacks();
  installMediaSends();
}

}  // namespace composer
