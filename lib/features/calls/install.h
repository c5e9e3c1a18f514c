// The calls feature's part of the start-up. Called once, before the root view is built.
#pragma once

namespace calls {

void install();

}  // namespace calls
