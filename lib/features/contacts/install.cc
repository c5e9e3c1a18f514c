#include "features/contacts/install.h"

namespace contacts {

void install() {}

}  // namespace contacts
