// Puts the form, call record and voice bubbles into the content table and the sender card
// into the rows' slot. Called by the chat feature's install.
#pragma once

namespace chat {

void installRecordBubblesAndSenderCard();

}  // namespace chat
