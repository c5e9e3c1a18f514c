// The reload of the address-book caches, which the contacts part provides. Start-up and the
// home frame start it; until the contacts part installs its reload, it does nothing.
#pragma once

#include <functional>

#include "core/async/task.h"

namespace app {

using AddressBookReload = std::function<core::Task<void>()>;

void setReloadAddressBookCacheSlot(AddressBookReload reload);

// Awaits the installed reload; its failures reach the caller.
core::Task<void> reloadAddressBookCache();

}  // namespace app
