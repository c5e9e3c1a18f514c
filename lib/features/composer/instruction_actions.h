// What choosing a bot instruction does: with Enter, with a click on a row of the
// instruction popup, or with a click on an instruction link in a message. An ordinary
// instruction stays chosen (its default text pre-filled), a direct-send one is sent at once
// as "/" + its name, a form one opens the form dialog whose answer goes out as a form
// message. Every action does nothing while no chat is open. Main loop only.
#pragma once

#include <string>

#include "core/proto/bot.pb.h"
#include "core/state/holder.h"
#include "core/state/provider.h"
#include "core/state/subscription.h"

namespace Gtk {
class Widget;
}

namespace core {
class Container;
}

namespace composer {

inline constexpr int kDirectSendInstruction = 2;
inline constexpr int kFormInstruction = 5;

// Enter (force false) and links (force true): type 2 sends the text, type 5 opens the form
// dialog, any other type pre-fills its default text or empties the field.
void applyChosenInstruction(core::Container& container, const proto::Instruction& instruction,
                            bool force);
// An instruction link in a message: it becomes the chosen one at once (the candidate list is
// left as it is) and is applied with force.
void onInstructionLinkClicked(core::Container& container, const proto::Instruction& instruction);
// A click on a row of the candidate list.
void chooseInstructionByClick(core::Container& container, const proto::Instruction& instruction);
// The clicked direct send: the field holds "/" + name; sends it with the quote and no
// mentions, then the test event.
void sendClickedDirectInstruction(core::Container& container);
// The form dialog's send on the Enter and link paths, and on the click path (with the test
// event, without the jump to the newest message).
void sendChosenForm(core::Container& container, const std::string& formJson);
void sendClickedForm(core::Container& container, const std::string& formJson);

// The composer's dialogs open over the window of this widget (the instruction popup names
// itself while it lives); without one, over the navigator's window.
void setComposerDialogAnchor(Gtk::Widget* anchor);
Gtk::Widget* composerDialogAnchor();

// Subscribes onInstructionLinkClicked on the event bus once for the container, however
// many chat pages exist; made with the instruction popup, discarded at sign-out.
class InstructionLinkListener : public core::HolderBase {
 public:
  explicit InstructionLinkListener(core::Container& container);

 protected:
  void disposeImpl() override { clicks_ = {}; }

 private:
  core::Subscription clicks_;
};
extern const core::Provider<InstructionLinkListener> instructionLinkListenerProvider;

}  // namespace composer
