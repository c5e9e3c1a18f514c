// Fills the slots through which the message view and the conversation state reach this
// feature. Called once at start-up, before the root view is built.
#pragma once

namespace agent_cards {

void install();

}  // namespace agent_cards
