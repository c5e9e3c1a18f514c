#include "app/neighbours/address_book.h"

namespace app {

namespace {
AddressBookReload& slot() {
  static AddressBookReload reload;
  return reload;
}
}  // namespace

void setReloadAddressBookCacheSlot(AddressBookReload reload) { slot() = std::move(reload); }

core::Task<void> reloadAddressBookCache() {
  if (!slot()) co_return;
  AddressBookReload reload = slot();  // the slot may be replaced while this runs
  co_await reload();
}

}  // namespace app
