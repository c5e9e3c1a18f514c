// What a link asks for, read apart from any widget or service call: the program's own
// "liqiao://<action>?<query>" links and the service's share links.
#pragma once

#include <cstdint>
#include <string>

#include "core/proto/enums.pb.h"

namespace app {

struct AppSchemeLink {
  enum class Kind { none, post, board, ad, chatAdd };
  Kind kind = Kind::none;
  std::int64_t id = 0;                       // post, board, chatAdd: a positive id
  proto::ChatType chatType = proto::CT_P2P;  // chatAdd
  bool operator==(const AppSchemeLink&) const = default;
};

// "liqiao://post-detail?id=", "alley-detail", "chat-add?id=&type=" with a positive decimal
// id, "ad" with any non-empty id (a missing one counts as "0"); anything else is none.
AppSchemeLink parseAppSchemeLink(const std::string& link);

struct ShareLink {
  enum class Kind { none, key, card };
  Kind kind = Kind::none;
  std::string key;  // key: resolved by the service
  std::string ts;
  std::string chatTypeCode;  // card: "1" user, "2" group, "3" bot
  std::string chatId;        // card: a positive decimal id
  bool operator==(const ShareLink&) const = default;
};

// key and ts both set: a key link; else ct and a positive decimal id: a card; else none.
ShareLink parseShareLink(const std::string& uri);

}  // namespace app
