#include "features/agent_cards/install.h"

namespace agent_cards {

void install() {}

}  // namespace agent_cards
