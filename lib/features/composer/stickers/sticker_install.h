#pragma once

namespace composer {

// The sticker preview of the message rows and the sign-out reset of the pack list.
void installStickerPacks();

}  // namespace composer
