// The contacts tab's selection, kept in the container so that returning to the tab shows the
// last selected row again: the row's raw map, an earlier removal of a join-group applicant,
// and the instructions of the shown contact. All belong to one sign-in.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/state/provider.h"

namespace core {
class Container;
}

namespace contacts {

struct ContactInstruction {
  std::string name;
  std::string desc;
  bool operator==(const ContactInstruction&) const = default;
};

// The selected row's raw map; an empty object while nothing is selected.
extern const core::Provider<core::StateHolder<nlohmann::json>> selectedContactProvider;
// {operatorName, createTimeText} of an earlier removal of the applicant, or an empty object.
extern const core::Provider<core::StateHolder<nlohmann::json>> memberRemovalProvider;
extern const core::Provider<core::StateHolder<bool>> memberRemovedProvider;
extern const core::Provider<core::StateHolder<std::vector<ContactInstruction>>>
    contactInstructionsProvider;

// Publishes a selection: the three holders at once.
void selectContact(core::Container& container, nlohmann::json raw, nlohmann::json removal,
                   bool removed);

// The session reset's step for the four holders.
void discardContactSelection(core::Container& container);

}  // namespace contacts
