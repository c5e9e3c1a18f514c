#include "features/composer/composer_input_install.h"

#include <gtkmm/widget.h>

#include "features/chat/views/chat_page_slots.h"
#include "features/composer/candidate_holders.h"
#include "features/composer/views/composer_input_field.h"
#include "features/composer/views/mention_candidate_popup.h"
#include "features/conversations/chat_slots.h"

namespace composer {

void installComposerInput() {
  auto& slots = chat::chatPageSlots();
  slots.composerInputArea = [](core::Container& c, const chat::ChatRef&) -> Gtk::Widget* {
    return Gtk::make_managed<ComposerInputField>(c);
  };
  slots.mentionPopup = [](core::Container& c, const chat::ChatRef&) -> Gtk::Widget* {
    return Gtk::make_managed<MentionCandidatePopup>(c);
  };
  conversations::chatSlots().resetComposerPopups = &resetComposerPopups;
}

}  // namespace composer
