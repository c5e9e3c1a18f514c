/*
 * Answers the share/info request by resolving a key from the JSON body to a chat type and chat id.
 * The fixed demo key maps to one user, and a made key is decoded from its own text, so the handler
 * keeps no state between requests.
 */
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "tests/support/demo_data.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

// A signed share link of the demo resolves to this user; any other key is unknown.
constexpr const char* kDemoShareKey = "demo-share";
constexpr const char* kDemoSharedUserId = "10001";
constexpr const char* kMadeSharePrefix = "demo-share-";

// A key share/create handed out: "demo-share-<chat type>-<chat id>".
std::optional<std::pair<int, std::string>> madeShare(const std::string& key) {
  const std::string prefix = kMadeSharePrefix;
  if (key.rfind(prefix, 0) != 0) return std::nullopt;
  const std::string rest = key.substr(prefix.size());
  const std::size_t dash = rest.find('-');
  // The first dash ends the type, so a chat id may hold dashes; an empty type or id is refused.
  if (dash == std::string::npos || dash == 0 || dash + 1 == rest.size()) return std::nullopt;
  const int type = std::atoi(rest.substr(0, dash).c_str());
  const std::string chatId = rest.substr(dash + 1);
  // atoi stops at the first non-digit, so "demo-share-1x-10001" would read as type 1; rebuilding
  // the key and comparing refuses it.
  if (demoShareKey(type, chatId) != key) return std::nullopt;
  return std::make_pair(type, chatId);
}

}  // namespace

void installLinksDemo(StandinService& service) {
  service.on("POST", "v1/share/info", [](const RecordedRequest& request) {
    // With exceptions off, malformed JSON gives a non-object, which leaves the key empty and ends
    // in the not-found reply.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    Reply reply;
    const std::string key = body.is_object() ? body.value("key", "") : "";
    if (key == kDemoShareKey) {
      reply.body = jsonEnvelope({{"share", {{"chat_type", 1}, {"chat_id", kDemoSharedUserId}}}});
    } else if (auto made = madeShare(key)) {
      reply.body =
          jsonEnvelope({{"share", {{"chat_type", made->first}, {"chat_id", made->second}}}});
    } else {
      reply.body = jsonEnvelope(nlohmann::json::object(), 0, "share link not found");
    }
    return reply;
  });
}

}  // namespace standin
