// The two panels at the top of a group or bot chat: the bot board strip and the LLM
// parameter panel. Fills the chat page's and the chat opening's slots for them; called once
// at start-up by install().
#pragma once

namespace agent_cards {

void installChatTopPanels();

}  // namespace agent_cards
