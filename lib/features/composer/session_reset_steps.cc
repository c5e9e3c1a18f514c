// The composer's holders that belong to one sign-in: each chat's text and mention ranges
// (and the focus node and draft mirror made with them), the candidate popups, and the last
// delivered text and content type. The per-chat instruction and menu lists, quotes and the
// chosen instruction are reset where they are installed.
#include "features/composer/session_reset_steps.h"

#include "app/nav/session_reset.h"
#include "core/state/container.h"
#include "features/composer/candidate_holders.h"
#include "features/composer/composer_input_actions.h"
#include "features/composer/draft_mirror.h"
#include "features/composer/instruction_actions.h"
#include "features/composer/mention_text_controller.h"

namespace composer {

void installComposerResetSteps() {
  using app::SessionResetStage;
  app::addSessionResetStep(SessionResetStage::mentionControllers, [](core::Container& c) {
    c.discard(mentionTextControllerProvider);
    c.discard(composerFocusNodeProvider);
    c.discard(draftMirrorProvider);
    c.discard(instructionLinkListenerProvider);
  });
  app::addSessionResetStep(SessionResetStage::lateSessionState, [](core::Container& c) {
    c.discard({mentionCandidatesProvider.name(), instructionCandidatesProvider.name(),
               selectedMentionIndexProvider.name(), selectedInstructionIndexProvider.name(),
               mentionPopupScrollController.name(), instructionPopupScrollController.name(),
               lastDeliveredTextProvider.name(), composerContentTypeProvider.name()});
  });
}

}  // namespace composer
