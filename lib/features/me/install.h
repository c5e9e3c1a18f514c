// The me feature's start-up: the coin records, exchanges and membership entries of the me
// tab.
#pragma once

namespace me {

void install();

}  // namespace me
