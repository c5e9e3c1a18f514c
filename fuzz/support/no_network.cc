// The HTTP exchange of the fuzz build: a fuzz process has no server, and an input must never
// reach the network (the built-in addresses are the production service).
#include "support/no_network.h"

#include <libsoup/soup.h>

#include <map>
#include <utility>

#include "core/api/soup_exchange.h"

namespace fuzz {

namespace {

std::map<std::string, std::string>& canned() {
  static std::map<std::string, std::string> answers;
  return answers;
}

long gRequests = 0;

const std::string* cannedFor(SoupMessage* message) {
  GUri* uri = message ? soup_message_get_uri(message) : nullptr;
  const std::string path = uri ? g_uri_get_path(uri) : "";
  for (const auto& [suffix, body] : canned()) {
    if (path.size() >= suffix.size() && path.ends_with(suffix)) return &body;
  }
  return nullptr;
}

}  // namespace

void setCannedAnswer(const std::string& path, std::string body) {
  if (body.empty()) {
    canned().erase(path);
  } else {
    canned()[path] = std::move(body);
  }
}

long requestsMade() { return gRequests; }

}  // namespace fuzz

namespace core {

Task<SoupAnswer> sendAndRead(SoupSession*, SoupMessage* message, CancelToken cancel) {
  cancel.throwIfCancelled();
  ++fuzz::gRequests;
  if (const std::string* body = fuzz::cannedFor(message)) co_return SoupAnswer{200, *body};
  throw TransportError("no network in the fuzz build", true);
}

}  // namespace core
