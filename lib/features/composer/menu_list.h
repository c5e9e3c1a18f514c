// A chat's quick-menu entries: those of its one bot for a bot chat, of all the group's bots
// for a group. Each entry's `status` is its local state (a toggle's "1"/"0", a drop-down's
// choice), set by the menu bar and sent with every message of the chat. One list per chat
// id, in the service's order; a reload keeps the states of the entries that come back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/proto/bot.pb.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace composer {

using MenuList = std::vector<proto::Menu>;

class MenuListNotifier : public core::Notifier<MenuList> {
 public:
  MenuListNotifier() : Notifier(MenuList{}, "menu list disposed") {}

  // Takes a fresh load: every new entry whose `id` is held gets the held `status` (also an
  // empty one; with several matches the last wins); held entries that do not come back are
  // dropped. An empty list takes the entries as they are.
  void carryOverMenuStatus(MenuList entries);
  // The menu bar's toggles and drop-downs: every entry with this `id` gets `status`, and a
  // new list of the same entries in the same order is published. Nothing is sent.
  void setMenuStatus(std::int64_t id, const std::string& status);
};

inline const core::FamilyProvider<MenuListNotifier> menuListProvider{
    "menuListProvider",
    [](core::Container&, const std::string&) { return core::makeHolder<MenuListNotifier>(); }};

// The pure rule behind carryOverMenuStatus.
MenuList carryOverMenuStatus(const MenuList& held, MenuList entries);

// What a sent message carries as `content.menu`: none for an empty list, else the JSON
// object text with one member "<botId>-<menuId>" per entry whose status is not empty ("{}"
// when there is none).
std::optional<std::string> menuStatesJson(const MenuList& menus);

}  // namespace composer
