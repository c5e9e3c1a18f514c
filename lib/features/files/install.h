#pragma once

namespace files {

// The files feature's part of the start-up: its sign-out reset, the file and image taps of
// the message bubbles and the image viewer's save menu.
void install();

}  // namespace files
