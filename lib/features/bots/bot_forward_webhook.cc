/*
 * Sends a copy of a developer's bot message to their own address as a test event.
 * forwardToTestWebhook checks the switch and the chat, builds the JSON and detaches a coroutine
 * that sleeps and then posts. From there on nothing reads the container: link and body travel by
 * value, so later changes to the config don't touch a waiting delivery. Delivery problems end as a
 * log line.
 */
#include "features/bots/bot_forward_webhook.h"

#include <libsoup/soup.h>

#include <exception>
#include <memory>
#include <utility>

#include "app/neighbours/bot_forward.h"
#include "core/api/soup_exchange.h"
#include "core/async/clock.h"
#include "core/async/sleep.h"
#include "core/imagecache/media_http.h"
#include "core/log/log.h"
#include "core/proto/bot.pb.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/bots/bot_forward.h"
#include "ui/format/dates.h"

namespace bots {

namespace {

constexpr char kTestEventJsonType[] = "application/json";
constexpr char kTestEventTimedOut[] = "no whole answer in time";
constexpr char kTestEventLog[] = "[bot forward] test event not delivered: ";

// Its own session: nothing of the API's clients (token, User-Agent, cookies) goes along.
SoupSession* testEventSession() {
  // Made on first use and kept for the life of the process. libsoup's "timeout" is in seconds and
  // limits single socket operations, so a server that trickles bytes could outlast it;
  // postTestWebhookEvent adds a timer for the whole exchange.
  static SoupSession* session = [] {
    return soup_session_new_with_options(
        "timeout", static_cast<guint>(kTestEventTimeout.count()), nullptr);
  }();
  return session;
}

// Both texts are by value because the task is detached: the caller's strings are gone by the time
// the sleep ends.
core::Task<void> deliverTestEventLater(std::string link, std::string event) {
  auto waiting = core::sleepFor(kTestEventDelay);
  co_await std::move(waiting);
  auto posting = postTestWebhookEvent(std::move(link), std::move(event));
  co_await std::move(posting);
}

}  // namespace

nlohmann::ordered_json testWebhookEvent(const std::string& parentId, const std::string& chatId,
                                        const std::string& contentType, const std::string& text,
                                        const proto::Instruction& instruction,
                                        std::int64_t eventTime, std::int64_t sendTime) {
  using Json = nlohmann::ordered_json;
  // Id 0, the protobuf default, means no instruction: the event type becomes the normal one, while
  // instructionId still goes out as 0.
  const bool isInstruction = instruction.id() != 0;
  Json header = Json::object();
  header["eventId"] = "testId";
  header["eventType"] = isInstruction ? "message.receive.instruction" : "message.receive.normal";
  header["eventTime"] = eventTime;
  Json sender = Json::object();
  // The user is read while the event is built, so signing out during the delay doesn't change the
  // sender.
  sender["senderId"] = core::currentUser.userid();
  sender["senderType"] = "user";
  sender["senderUserLevel"] = "owner";
  sender["senderNickname"] = core::currentUser.nickname();
  Json chat = Json::object();
  chat["chatId"] = chatId;
  chat["chatType"] = "bot";
  Json message = Json::object();
  message["msgId"] = "test_msgId";
  message["parentId"] = parentId;
  message["sendTime"] = sendTime;
  message["chatId"] = chatId;
  message["chatType"] = "bot";
  message["contentType"] = contentType;
  // A text in the map's plain form, not a JSON object: receivers have always read it so.
  message["content"] = "{text: " + text + "}";
  message["instructionId"] = instruction.id();
  message["instructionName"] = instruction.name();
  Json event = Json::object();
  event["sender"] = std::move(sender);
  event["chat"] = std::move(chat);
  event["message"] = std::move(message);
  Json out = Json::object();
  out["version"] = "1.0";
  out["header"] = std::move(header);
  out["event"] = std::move(event);
  return out;
}

void forwardToTestWebhook(core::Container& container, const std::string& parentId,
                          const std::string& chatId, const std::string& contentType,
                          const std::string& text, const proto::Instruction& instruction) {
  const app::BotForwardConfig config = container.get(app::botForwardConfigProvider)->get();
  // The chat with a bot carries the bot's id as its chat id, so this comparison picks out the
  // forwarded bot's own chat.
  if (!config.isForward || forwardBotId(config) != chatId) return;
  const std::int64_t eventTime = ui::wallClockMillis();
  const std::int64_t sendTime = ui::wallClockMillis();
  const nlohmann::ordered_json event =
      testWebhookEvent(parentId, chatId, contentType, text, instruction, eventTime, sendTime);
  // A text that is not valid UTF-8 goes with replacement characters rather than not at all.
  std::string body = event.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // Nobody awaits the delivery, so sending the chat message is not held up by it.
  deliverTestEventLater(config.link, std::move(body)).detach();
}

core::Task<void> postTestWebhookEvent(std::string link, std::string event) {
  // Only the web: a link to a local file, a data text or another scheme is never sent.
  if (!core::isWebAddress(link)) {
    core::appLog(std::string(kTestEventLog) + "the link is not an http or https address");
    co_return;
  }
  SoupMessage* message = soup_message_new("POST", link.c_str());
  if (!message) {
    core::appLog(std::string(kTestEventLog) + "the link is not a valid address");
    co_return;
  }
  // Releases the message on each way out of the coroutine, exceptions included.
  std::unique_ptr<SoupMessage, decltype(&g_object_unref)> owned(message, g_object_unref);
  // The developer's server gets the event itself; where it would send it on is not followed.
  soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
  // g_bytes_new copies the text and the message takes its own reference, so the one held here can
  // be dropped right after.
  GBytes* bytes = g_bytes_new(event.data(), event.size());
  soup_message_set_request_body_from_bytes(message, kTestEventJsonType, bytes);
  g_bytes_unref(bytes);

  // The timer starts before the request, so connecting counts towards the limit as well. It
  // cancels only this delivery's token, and `limit` stays in scope until the coroutine ends.
  core::CancelToken own;
  core::TimerHandle limit =
      core::clock().schedule(kTestEventTimeout, [own] { own.cancel(kTestEventTimedOut); });
  std::string failure;
  try {
    auto sending = core::sendAndRead(testEventSession(), message, own);
    const core::SoupAnswer answer = co_await std::move(sending);
    // As redirects are not followed, a 302 arrives here and is logged as a failure; a 204 passes.
    if (answer.status < 200 || answer.status > 299) {
      failure = "HTTP status " + std::to_string(answer.status);
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) core::appLog(kTestEventLog + failure);
}

}  // namespace bots
