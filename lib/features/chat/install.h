// Fills the slots through which the conversation list and the push hub reach the message
// view. Called once at start-up, before the root view is built.
#pragma once

namespace chat {

void install();

}  // namespace chat
