// Fills the shell's community slots (a link's board opening) and adds the community's
// sign-out reset. Called once at start-up, before the root view is built.
#pragma once

namespace community {

void install();

}  // namespace community
