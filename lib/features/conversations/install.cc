#include "features/conversations/install.h"

namespace conversations {

void install() {}

}  // namespace conversations
