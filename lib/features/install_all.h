// Installs every feature into the application (slots, providers, pages), before app::main().
#pragma once

namespace features {

void installAll();

}  // namespace features
