// The looks of the add-by-ID dialog, the target card and the header search panel.
#pragma once

namespace contacts {

void addContactsPagesCss();

}  // namespace contacts
