// Links handed to the program from outside: the app scheme, share links and the rules
// they use. Parsing only; nothing is opened.
#include <cstddef>
#include <cstdint>

#include "app/links/link_parse.h"
#include "app/links/link_rules.h"
#include "support/fuzz_support.h"

// Gives the same bytes as one link to each parser in turn. Results that would open a page by its
// id are checked; the last calls run only to show that they return.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string link = fuzz::bytesOf(data, size);
  const app::AppSchemeLink scheme = app::parseAppSchemeLink(link);
  if (scheme.kind == app::AppSchemeLink::Kind::post ||
      scheme.kind == app::AppSchemeLink::Kind::board ||
      scheme.kind == app::AppSchemeLink::Kind::chatAdd) {
    fuzz::check(scheme.id > 0, "an app link opens a page with an id that is not positive");
  }
  const app::ShareLink share = app::parseShareLink(link);
  if (share.kind == app::ShareLink::Kind::card) {
    // The chat id arrives as text, so "0" fails here just as a text that does not parse does.
    auto id = app::parseDecimalId(share.chatId);
    fuzz::check(id && *id > 0, "a share link opens a card with an id that is not positive");
  }
  (void)app::externalAddress(link);
  if (app::isHttpsAddressOfHost(link, "share.example.com")) {
    fuzz::check(link.size() >= 8, "a short text passed as an https address");
  }
  (void)app::chatTypeFromCode(link);
  (void)app::chatTypeFromName(link);
  return 0;
}
