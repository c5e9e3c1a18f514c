/*
 * Registers the widget builders for form, audio call, video call and voice messages, so that
 * content of these types is shown by the matching bubble. It also installs the sender card and
 * adds a session reset step that clears what the card and the user boards hold. The builders keep
 * no state: each makes a new managed widget from the container and message it is handed.
 */
#include "features/chat/views/record_bubbles_install.h"

#include "app/nav/session_reset.h"
#include "core/models/message_item.h"
#include "core/state/container.h"
#include "features/chat/user_boards.h"
#include "features/chat/views/audio_message_bubble.h"
#include "features/chat/views/call_record_bubble.h"
#include "features/chat/views/form_message_bubble.h"
#include "features/chat/views/message_content.h"
#include "features/chat/views/sender_card.h"

namespace chat {

void installRecordBubblesAndSenderCard() {
  setContentView(proto::CONTENT_TYPE_FORM,
                 [](core::Container& c, const core::MessageItem& m, const nlohmann::json&) {
                   return Gtk::make_managed<FormMessageBubble>(c, m);
                 });
  setContentView(proto::CONTENT_TYPE_LIVE_AUDIO,
                 [](core::Container& c, const core::MessageItem& m, const nlohmann::json&) {
                   return Gtk::make_managed<VoiceCallRecordBubble>(c, m);
                 });
  setContentView(proto::CONTENT_TYPE_LIVE_VIDEO,
                 [](core::Container& c, const core::MessageItem& m, const nlohmann::json&) {
                   return Gtk::make_managed<VideoCallRecordBubble>(c, m);
                 });
  // The voice bubble is the one view here that also needs the JSON argument; the other three leave
  // it unnamed.
  setContentView(proto::CONTENT_TYPE_AUDIO,
                 [](core::Container& c, const core::MessageItem& m, const nlohmann::json& b) {
                   return Gtk::make_managed<AudioMessageBubble>(c, m, b);
                 });
  installSenderCard();
  app::addSessionResetStep(app::SessionResetStage::lateSessionState, [](core::Container& c) {
    // The card is closed first, so it is no longer open when the boards of the ending session are
    // dropped from the container.
    closeSenderCard();
    c.discard(userBoardsProvider);
  });
}

}  // namespace chat
