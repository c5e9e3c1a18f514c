#include "features/composer/install.h"

namespace composer {

void install() {}

}  // namespace composer
