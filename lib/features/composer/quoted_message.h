// The message a chat's next send replies to. The message view's quote action sets it, the
// composer shows it above the text and empties it after each send or when the chip is
// closed. One per chat id; kept across chat switches, discarded at sign-out.
#pragma once

#include <cstdint>
#include <string>

#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace composer {

struct QuotedMessage {
  std::string msgId;
  // The sender's name, ": " and a short text of the quoted content.
  std::string preview;
  // Object key and address of a quoted image or sticker.
  std::string imageName;
  std::string senderName;
  std::string imageUrl;
  std::string videoUrl;
  // Seconds, as the video message gives it.
  std::int64_t videoDuration = 0;

  // A quote is present exactly when it names a message.
  bool present() const { return !msgId.empty(); }
  bool operator==(const QuotedMessage&) const = default;
};

class QuotedMessageNotifier : public core::Notifier<QuotedMessage> {
 public:
  QuotedMessageNotifier() : Notifier(QuotedMessage{}, "quoted message disposed") {}
};

inline const core::FamilyProvider<QuotedMessageNotifier> quotedMessageProvider{
    "quotedMessageProvider",
    [](core::Container&, const std::string&) { return core::makeHolder<QuotedMessageNotifier>(); }};

// Back to the empty quote, which closes the composer's quote chip.
void clearQuotedMessage(QuotedMessageNotifier& notifier);

}  // namespace composer
