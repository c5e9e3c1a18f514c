/*
 * Carries menu states over a reload, changes them by id and writes them as JSON for a message. The
 * notifier edits a copy of its list and publishes it through setState.
 */
#include "features/composer/menu_list.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace composer {

MenuList carryOverMenuStatus(const MenuList& held, MenuList entries) {
  if (held.empty()) return entries;
  for (auto& entry : entries) {
    for (const auto& old : held) {
      if (old.id() == entry.id()) entry.set_status(old.status());
    }
  }
  return entries;
}

void MenuListNotifier::carryOverMenuStatus(MenuList entries) {
  // The qualifier is needed: unqualified, the name would find this member instead of the free
  // function.
  setState(composer::carryOverMenuStatus(state(), std::move(entries)));
}

void MenuListNotifier::setMenuStatus(std::int64_t id, const std::string& status) {
  MenuList next = state();
  for (auto& entry : next) {
    if (entry.id() == id) entry.set_status(status);
  }
  setState(std::move(next));
}

std::optional<std::string> menuStatesJson(const MenuList& menus) {
  if (menus.empty()) return std::nullopt;
  auto states = nlohmann::ordered_json::object();
  for (const auto& menu : menus) {
    if (menu.status().empty()) continue;
    // Bot "b1" and menu "m2" give the key "b1-m2"; a later entry with the same key overwrites the
    // earlier state.
    states[menu.botid() + "-" + menu.menuid()] = menu.status();
  }
  // A status the service sent in broken UTF-8 must not stop the send.
  return states.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace composer
