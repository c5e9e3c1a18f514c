#include "core/ws/websocket_url.h"

#include <gio/gio.h>

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/text/json_text.h"

namespace core {

namespace {

constexpr char kDistributionPath[] = "v1/misc/configure-distribution";
constexpr int kCodeSuccess = 1;

bool isLoopbackHost(const char* host) {
  if (!host || !*host) return false;
  if (g_ascii_strcasecmp(host, "localhost") == 0) return true;
  GInetAddress* address = g_inet_address_new_from_string(host);
  if (!address) return false;
  const bool loopback = g_inet_address_get_is_loopback(address);
  g_object_unref(address);
  return loopback;
}

std::string handedOutUrl(const std::string& body) {
  const auto answer = core::parseJson(body);
  if (!answer.is_object()) return "";
  const auto code = answer.find("code");
  if (code == answer.end() || !code->is_number() || code->get<double>() != kCodeSuccess) {
    return "";
  }
  const auto data = answer.find("data");
  if (data == answer.end() || !data->is_object()) return "";
  const auto url = data->find("websocketUrl");
  if (url == data->end() || !url->is_string()) return "";
  return url->get<std::string>();
}

}  // namespace

bool isAllowedWebSocketUrl(std::string_view url) {
  const std::string text(url);
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  bool allowed = false;
  if (host && *host && scheme) {
    allowed = g_ascii_strcasecmp(scheme, "wss") == 0 ||
              (g_ascii_strcasecmp(scheme, "ws") == 0 && isLoopbackHost(host));
  }
  g_uri_unref(uri);
  return allowed;
}

std::string liveKitServerUrl() {
  const std::string& url = settings().liveKitUrl;
  if (isAllowedWebSocketUrl(url)) return url;
  appLog("LiveKit地址不安全，不连接: " + url);
  return "";
}

Task<std::string> resolveWebSocketUrl() {
  std::string body;
  try {
    std::string path = kDistributionPath;
    body = co_await ApiClient::instance().json().getJson(std::move(path));
  } catch (...) {
    logApiError(std::current_exception());
    co_return settings().websocketUrl;
  }
  std::string url = handedOutUrl(body);
  if (url.empty()) co_return settings().websocketUrl;
  if (!isAllowedWebSocketUrl(url)) {
    appLog("WS地址不安全，改用默认地址: " + url);
    co_return settings().websocketUrl;
  }
  co_return url;
}

}  // namespace core
