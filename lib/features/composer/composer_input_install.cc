/*
 * Connects the composer to the chat page by filling its slots with factories for the input field,
 * the two popups and the bot menu bar, and adds the handlers for an instruction chosen with Enter
 * and for a change of chat.
 */
#include "features/composer/composer_input_install.h"

#include <gtkmm/widget.h>

#include "features/chat/views/chat_page_slots.h"
#include "features/composer/candidate_holders.h"
#include "features/composer/composer_input_actions.h"
#include "features/composer/instruction_actions.h"
#include "features/composer/views/bot_menu_bar.h"
#include "features/composer/views/composer_input_field.h"
#include "features/composer/views/instruction_popup.h"
#include "features/composer/views/mention_candidate_popup.h"
#include "features/conversations/chat_slots.h"

namespace composer {

// Each factory call builds a new widget. make_managed leaves its lifetime to the parent it is
// added to, so the caller gets a plain pointer and has to place it in a container.
void installComposerInput() {
  auto& slots = chat::chatPageSlots();
  slots.composerInputArea = [](core::Container& c, const chat::ChatRef&) -> Gtk::Widget* {
    return Gtk::make_managed<ComposerInputField>(c);
  };
  slots.mentionPopup = [](core::Container& c, const chat::ChatRef&) -> Gtk::Widget* {
    return Gtk::make_managed<MentionCandidatePopup>(c);
  };
  slots.instructionPanel = [](core::Container& c, const chat::ChatRef&) -> Gtk::Widget* {
    return Gtk::make_managed<InstructionPopup>(c);
  };
  slots.botMenuBar = [](core::Container& c, const chat::ChatRef&) -> Gtk::Widget* {
    return Gtk::make_managed<BotMenuBar>(c);
  };
  // onComposerEnter calls this slot only if it is filled; otherwise Enter would store the choice
  // without applying it.
  composerInputSlots().applyChosenInstruction = &applyChosenInstruction;
  // Another chat opens: the candidates and the chosen instruction go, and so does an open
  // drop-down of the menu bar.
  conversations::chatSlots().resetComposerPopups = [](core::Container& c) {
    resetComposerPopups(c);
    closeMenuDropDown();
  };
}

}  // namespace composer
