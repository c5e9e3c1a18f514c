#include "features/calls/install.h"

namespace calls {

void install() {}

}  // namespace calls
