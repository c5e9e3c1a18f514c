// A chat's bot instructions (slash commands), in the service's order: those of its one bot
// for a bot chat, of all the group's bots for a group. The holder is the one the text
// bubbles read to turn instruction names into links; the composer's loads fill it.
#pragma once

#include "features/chat/views/bubble_slots.h"

namespace composer {

using InstructionList = chat::InstructionList;
using InstructionListNotifier = core::StateHolder<InstructionList>;

// One holder per chat id, discarded at sign-out.
inline const auto& instructionListProvider = chat::instructionListProvider;

}  // namespace composer
