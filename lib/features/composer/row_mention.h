// The message rows' "@Ta": the composer side of their mention slot.
#pragma once

namespace composer {

// Fills the slot: "@" + name + "(" + id + ") " goes in at the caret of the open chat's
// composer text, which then takes the focus.
void installRowMention();

}  // namespace composer
