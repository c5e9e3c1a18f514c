#include "features/composer/install.h"

#include "features/composer/composer_lists.h"

namespace composer {

void install() { installComposerLists(); }

}  // namespace composer
