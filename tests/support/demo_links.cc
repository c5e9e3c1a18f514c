#include <nlohmann/json.hpp>

#include "tests/support/demo_data.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

// A signed share link of the demo resolves to this user; any other key is unknown.
constexpr const char* kDemoShareKey = "demo-share";
constexpr const char* kDemoSharedUserId = "10001";

}  // namespace

void installLinksDemo(StandinService& service) {
  service.on("POST", "v1/share/info", [](const RecordedRequest& request) {
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    Reply reply;
    if (body.is_object() && body.value("key", "") == kDemoShareKey) {
      reply.body = jsonEnvelope({{"share", {{"chat_type", 1}, {"chat_id", kDemoSharedUserId}}}});
    } else {
      reply.body = jsonEnvelope(nlohmann::json::object(), 0, "share link not found");
    }
    return reply;
  });
}

}  // namespace standin
