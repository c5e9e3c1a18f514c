// The composer's toolbar in the chat page's slot, and the own stickers' reload slot.
#pragma once

namespace composer {

void installComposerToolbar();

}  // namespace composer
