/*
 * Sets a default-constructed quote, whose empty msgId makes present() false.
 */
#include "features/composer/quoted_message.h"

namespace composer {

void clearQuotedMessage(QuotedMessageNotifier& notifier) { notifier.setState(QuotedMessage{}); }

}  // namespace composer
