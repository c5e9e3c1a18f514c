#include "app/crash/dsn.h"

#include <cctype>

namespace app {

namespace {
constexpr int kProtocolVersion = 7;

bool allDigits(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (!std::isdigit(c)) return false;
  }
  return true;
}
}  // namespace

std::optional<Dsn> parseDsn(const std::string& text) {
  Dsn d;
  d.text = text;
  const auto schemeEnd = text.find("://");
  if (schemeEnd == std::string::npos) return std::nullopt;
  d.scheme = text.substr(0, schemeEnd);
  if (d.scheme != "http" && d.scheme != "https") return std::nullopt;
  std::string rest = text.substr(schemeEnd + 3);
  const auto at = rest.find('@');
  if (at == std::string::npos) return std::nullopt;
  std::string user = rest.substr(0, at);
  rest = rest.substr(at + 1);
  d.publicKey = user.substr(0, user.find(':'));
  if (d.publicKey.empty()) return std::nullopt;
  const auto slash = rest.find('/');
  if (slash == std::string::npos) return std::nullopt;
  d.host = rest.substr(0, slash);
  std::string path = rest.substr(slash);  // "/.../projectId"
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto last = path.rfind('/');
  d.projectId = path.substr(last + 1);
  d.path = path.substr(0, last);
  if (d.host.empty() || !allDigits(d.projectId)) return std::nullopt;
  return d;
}

std::string Dsn::envelopeUrl() const {
  return scheme + "://" + host + path + "/api/" + projectId + "/envelope/";
}

std::string Dsn::authHeader(const std::string& client) const {
  return "Sentry sentry_version=" + std::to_string(kProtocolVersion) + ", sentry_client=" + client +
         ", sentry_key=" + publicKey;
}

}  // namespace app
