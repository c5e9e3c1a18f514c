// A bot's quick-menu list as the service answers it (Protocol Buffers): a reload carries the
// held states over by id, and the states a send carries are one JSON object whatever bytes
// the service put in ids and statuses.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/proto/bot.pb.h"
#include "core/text/json_text.h"
#include "features/composer/menu_list.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  proto::MenuListResponse answer;
  if (!answer.ParseFromArray(data, static_cast<int>(size))) return 0;
  const composer::MenuList entries(answer.menus().begin(), answer.menus().end());
  // The held list: the same entries with a status each, as the menu bar leaves them.
  composer::MenuList held = entries;
  for (std::size_t i = 0; i < held.size(); ++i) held[i].set_status(std::to_string(i % 3));
  const composer::MenuList carried = composer::carryOverMenuStatus(held, entries);
  fuzz::check(carried.size() == entries.size(), "a reload changed the number of entries");
  for (const auto& entry : carried) {
    std::string last;
    for (const auto& old : held) {
      if (old.id() == entry.id()) last = old.status();
    }
    fuzz::check(entry.status() == last, "a held state was not carried over");
  }
  composer::MenuListNotifier notifier;
  notifier.carryOverMenuStatus(entries);
  if (!entries.empty()) notifier.setMenuStatus(entries.front().id(), "1");
  const auto states = composer::menuStatesJson(notifier.state());
  fuzz::check(states.has_value() == !entries.empty(), "states for an empty list");
  if (states) {
    const nlohmann::json object = core::parseJson(*states);
    fuzz::check(object.is_object(), "the menu states are no JSON object");
    std::size_t withStatus = 0;
    for (const auto& entry : notifier.state()) withStatus += entry.status().empty() ? 0 : 1;
    fuzz::check(object.size() <= withStatus, "a state for an entry without one");
  }
  return 0;
}
