// Fills the slots and registry entries of the contacts pages: the target card of links,
// the header search of the messages tab and the dashboard's add-by-ID entry. Called once at
// start-up, before the root view is built.
#pragma once

namespace contacts {

void installPages();

}  // namespace contacts
