// Fills me::coinTaskSlots().openChatById with the conversations' currentChatProvider. It
// lives beside the me feature because the conversations build on that feature.
#pragma once

namespace me {

void installRaffleChatLink();

}  // namespace me
