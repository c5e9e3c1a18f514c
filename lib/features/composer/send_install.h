// Fills the slots the sender serves and adds its sign-out reset. Called by install().
#pragma once

namespace composer {

void installMessageSender();

}  // namespace composer
