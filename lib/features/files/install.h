#pragma once

namespace files {

// The files feature's part of the start-up: its sign-out reset.
void install();

}  // namespace files
