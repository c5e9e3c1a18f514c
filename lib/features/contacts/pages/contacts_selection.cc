/*
 * Defines the holders that carry the contacts tab's selection, and the two operations on them as a
 * group. ContactsTab listens to the row and the two removal holders and rebuilds its detail pane
 * from them; it clears the instructions itself when another row is selected.
 */
#include "features/contacts/pages/contacts_selection.h"

#include "core/state/container.h"

namespace contacts {

const core::Provider<core::StateHolder<nlohmann::json>> selectedContactProvider =
    core::stateProvider("selectedContactProvider", nlohmann::json::object());
const core::Provider<core::StateHolder<nlohmann::json>> memberRemovalProvider =
    core::stateProvider("memberRemovalProvider", nlohmann::json::object());
const core::Provider<core::StateHolder<bool>> memberRemovedProvider =
    core::stateProvider("memberRemovedProvider", false);
const core::Provider<core::StateHolder<std::vector<ContactInstruction>>>
    contactInstructionsProvider =
        core::stateProvider("contactInstructionsProvider", std::vector<ContactInstruction>{});

// Leaves contactInstructionsProvider alone: ContactsTab::showDetail empties it, and only if the
// new raw map names a different row.
void selectContact(core::Container& container, nlohmann::json raw, nlohmann::json removal,
                   bool removed) {
  // The removal first: the detail pane rebuilds on the selection and reads the other two.
  container.get(memberRemovalProvider)->set(std::move(removal));
  container.get(memberRemovedProvider)->set(removed);
  container.get(selectedContactProvider)->set(std::move(raw));
}

// Covers the instructions too, which selectContact does not write.
void discardContactSelection(core::Container& container) {
  container.discard(selectedContactProvider);
  container.discard(memberRemovalProvider);
  container.discard(memberRemovedProvider);
  container.discard(contactInstructionsProvider);
}

}  // namespace contacts
