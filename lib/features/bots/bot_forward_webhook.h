// The developer test event: while forwarding is on, an instruction the developer sends by a
// click in the forwarded bot's chat is also POSTed, a second later, to their own address.
//
//   bots::forwardToTestWebhook(container, quotedMsgId, chatId, "text", "/ping", instruction);
//
// The delivery goes on its own HTTP session: no token, no cookies, no application
// User-Agent, no redirects followed, only http and https addresses. A failure is logged
// (never the event) and otherwise dropped: the user sees nothing and nothing changes.
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/async/task.h"

namespace core {
class Container;
}
namespace proto {
class Instruction;
}

namespace bots {

inline constexpr std::chrono::seconds kTestEventDelay{1};
// A delivery that has no whole answer by then is given up.
inline constexpr std::chrono::seconds kTestEventTimeout{10};

// The event with its members in the order receivers see them; the times are milliseconds
// since the epoch.
nlohmann::ordered_json testWebhookEvent(const std::string& parentId, const std::string& chatId,
                                        const std::string& contentType, const std::string& text,
                                        const proto::Instruction& instruction,
                                        std::int64_t eventTime, std::int64_t sendTime);

// Does nothing unless forwarding is on for this very chat's bot. The event is built now,
// with the link as it is now, and delivered after kTestEventDelay; neither switching
// forwarding off nor signing out stops a delivery already waiting.
void forwardToTestWebhook(core::Container& container, const std::string& parentId,
                          const std::string& chatId, const std::string& contentType,
                          const std::string& text, const proto::Instruction& instruction);

// POSTs the event text as JSON to `link` at once; never throws, the answer is not read.
core::Task<void> postTestWebhookEvent(std::string link, std::string event);

}  // namespace bots
