#include "app/links/link_parse.h"

#include <map>

#include "app/links/link_rules.h"

namespace app {

namespace {

std::string param(const std::map<std::string, std::string>& params, const std::string& key,
                  const std::string& fallback) {
  auto it = params.find(key);
  return it == params.end() ? fallback : it->second;
}

// A required id: a positive decimal integer, 0 otherwise.
std::int64_t positiveId(const std::string& text) {
  auto id = parseDecimalId(text);
  return id && *id > 0 ? *id : 0;
}

}  // namespace

AppSchemeLink parseAppSchemeLink(const std::string& link) {
  AppSchemeLink out;
  const std::size_t mark = link.find('?');
  if (mark == std::string::npos) return out;
  const std::string action = link.substr(0, mark);
  auto parsed = queryParameters(link);
  if (!parsed) return out;
  const auto& params = *parsed;
  const std::string idText = param(params, "id", "0");

  if (action == "liqiao://post-detail" || action == "liqiao://alley-detail" ||
      action == "liqiao://chat-add") {
    out.id = positiveId(idText);
    if (out.id == 0) return out;
    if (action == "liqiao://post-detail") {
      out.kind = AppSchemeLink::Kind::post;
    } else if (action == "liqiao://alley-detail") {
      out.kind = AppSchemeLink::Kind::board;
    } else {
      out.kind = AppSchemeLink::Kind::chatAdd;
      out.chatType = chatTypeFromName(param(params, "type", ""));
    }
  } else if (action == "liqiao://ad" && !idText.empty()) {
    out.kind = AppSchemeLink::Kind::ad;
  }
  return out;
}

ShareLink parseShareLink(const std::string& uri) {
  ShareLink out;
  auto parsed = queryParameters(uri);
  if (!parsed) return out;
  const std::string key = param(*parsed, "key", "");
  const std::string ts = param(*parsed, "ts", "");
  const std::string ct = param(*parsed, "ct", "");
  const std::string id = param(*parsed, "id", "");
  if (!key.empty() && !ts.empty()) {
    out.kind = ShareLink::Kind::key;
    out.key = key;
    out.ts = ts;
  } else if (!ct.empty() && positiveId(id) > 0) {
    // The address may come from outside the program: only a real id opens a card.
    out.kind = ShareLink::Kind::card;
    out.chatTypeCode = ct;
    out.chatId = id;
  }
  return out;
}

}  // namespace app
