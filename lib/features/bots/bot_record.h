// Reading the bot console's answers and records. A bot record is one JSON object of
// data.list.bots of the my-bots answer; the pages read it and never change it. Nothing
// here writes a record, a token or an address anywhere.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace bots {

inline constexpr int kAnswerSuccess = 1;

// The parsed answer when its code is 1; none for anything else (also "" and non-JSON).
std::optional<nlohmann::json> successfulAnswer(const std::string& body);
// The answer's msg when it is a non-empty text, else `fallback`.
std::string answerMessage(const std::string& body, const std::string& fallback);

// data.list.bots of a successful my-bots answer (only its objects); none when the answer
// is not a success.
std::optional<std::vector<nlohmann::json>> myBotsOf(const std::string& body);

// The record's text under `key`: a string as it is, a number in its decimal form, "" for
// anything else or when absent.
std::string recordText(const nlohmann::json& record, const char* key);
// The text form of the value parsed as a whole decimal integer; 0 when absent or not one.
std::int64_t recordInt(const nlohmann::json& record, const char* key);

// The event types a subscription switches, in the order and groups shown.
struct BotEventType {
  const char* group;
  const char* label;
  const char* name;
};
const std::vector<BotEventType>& botEventTypes();

// A row's switch is on only for the JSON integer 1.
bool eventSwitchOn(const std::map<std::string, nlohmann::json>& statuses,
                   const std::string& eventType);
// data.list of a successful event-list answer as a map (empty when absent or no object);
// none when the answer is not a success.
std::optional<std::map<std::string, nlohmann::json>> eventStatusesOf(const std::string& body);

// The settings-form fields of settingJson: a JSON array in text form ("[]" when absent);
// empty when it does not decode to an array. The fields keep their members' order.
nlohmann::ordered_json settingFieldsOf(const nlohmann::json& record);

// "wss://<subscriptionHost>/subscribe?token=<token>".
std::string websocketAddress(const std::string& token);
// The chat API base, "open-apis/v1/bot/send?token=" and the token.
std::string sendAddressPrefix();
std::string sendAddress(const std::string& token);

// What a secret shows while hidden: a fixed row of dots, so neither the text nor its
// length shows; "" stays "".
std::string maskedSecret(const std::string& secret);
// An address that ends in `token` shows its lead with the token masked.
std::string maskedAddress(const std::string& address, const std::string& token);

}  // namespace bots
