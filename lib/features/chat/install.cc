#include "features/chat/install.h"

namespace chat {

void install() {}

}  // namespace chat
