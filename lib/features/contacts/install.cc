/*
 * Connects the contacts feature to the app: one slot reloads the cache, another empties it, and
 * two steps of the addressBook reset stage discard the holders and forget the user lookups.
 */
#include "features/contacts/install.h"

#include "app/nav/session_reset.h"
#include "app/neighbours/address_book.h"
#include "core/session/session.h"
#include "features/contacts/address_book_cache.h"
#include "features/contacts/address_book_holders.h"
#include "features/contacts/user_lookup.h"

namespace contacts {

void install() {
  app::setReloadAddressBookCacheSlot(&reloadAddressBookCache);
  core::setAddressBookResetSlot(&clearAddressBookCache);
  app::addSessionResetStep(app::SessionResetStage::addressBook, &discardAddressBookHolders);
  app::addSessionResetStep(app::SessionResetStage::addressBook,
                           [](core::Container&) { forgetUserLookups(); });
}

}  // namespace contacts
