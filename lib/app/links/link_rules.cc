#include "app/links/link_rules.h"

#include <glib.h>

#include <charconv>

namespace app {

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string externalAddress(const std::string& text) {
  if (startsWith(text, "http://") || startsWith(text, "https://")) return text;
  return "https://" + text;
}

bool isHttpsAddressOfHost(const std::string& address, const std::string& host) {
  if (host.empty()) return false;
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* uriHost = g_uri_get_host(uri);
  // Host names compare without regard to case; anything else must match exactly.
  const bool match = scheme && g_ascii_strcasecmp(scheme, "https") == 0 && uriHost &&
                     g_ascii_strcasecmp(uriHost, host.c_str()) == 0;
  g_uri_unref(uri);
  return match;
}

std::optional<std::map<std::string, std::string>> queryParameters(const std::string& address) {
  GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED_QUERY, nullptr);
  if (!uri) return std::nullopt;
  std::map<std::string, std::string> params;
  if (const char* query = g_uri_get_query(uri)) {
    GHashTable* table = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
    if (table) {
      GHashTableIter it;
      gpointer key = nullptr;
      gpointer value = nullptr;
      g_hash_table_iter_init(&it, table);
      while (g_hash_table_iter_next(&it, &key, &value)) {
        params[static_cast<const char*>(key)] = static_cast<const char*>(value);
      }
      g_hash_table_unref(table);
    }
  }
  g_uri_unref(uri);
  return params;
}

std::optional<std::int64_t> parseDecimalId(const std::string& text) {
  const std::size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
  if (text.size() == start) return std::nullopt;
  for (std::size_t i = start; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

proto::ChatType chatTypeFromCode(const std::string& code) {
  if (code == "2") return proto::CT_GROUP;
  if (code == "3") return proto::CT_BOT;
  return proto::CT_P2P;
}

proto::ChatType chatTypeFromName(const std::string& name) {
  if (name == "group") return proto::CT_GROUP;
  if (name == "bot") return proto::CT_BOT;
  return proto::CT_P2P;
}

}  // namespace app
