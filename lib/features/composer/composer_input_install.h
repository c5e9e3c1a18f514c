// Puts the input field and the mention popup into the chat page's slots.
#pragma once

namespace composer {

void installComposerInput();

}  // namespace composer
