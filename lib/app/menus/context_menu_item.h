// One entry of a right-click menu: a leaf with an action, an entry that opens a submenu,
// or a separator line.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct ContextMenuItem {
  std::optional<std::string> title;    // none is shown as the empty text
  std::vector<ContextMenuItem> items;  // non-empty: the entry opens a submenu
  // When absent, the region's onItemSelected receives the item.
  std::function<void()> onTap;
  bool separator = false;

  static ContextMenuItem entry(std::string title, std::function<void()> onTap = {}) {
    ContextMenuItem item;
    item.title = std::move(title);
    item.onTap = std::move(onTap);
    return item;
  }
  static ContextMenuItem submenu(std::string title, std::vector<ContextMenuItem> items) {
    ContextMenuItem item;
    item.title = std::move(title);
    item.items = std::move(items);
    return item;
  }
  static ContextMenuItem separatorItem() {
    ContextMenuItem item;
    item.separator = true;
    return item;
  }
  bool isSeparator() const { return separator; }
  bool isEntry() const { return !isSeparator(); }
  const std::string& label() const;
  bool hasSubmenu() const { return !items.empty(); }

  // {"title": title, "items": [...]}; title null when none.
  nlohmann::json toJson() const;
};

// True when the list holds at least one entry (not only separators).
bool hasEntries(const std::vector<ContextMenuItem>& items);

// One button of the text-selection-style toolbar.
struct MenuRegionItem {
  std::optional<std::string> id;
  std::string title;
  std::vector<MenuRegionItem> items;  // always empty

  static MenuRegionItem button(std::string title) {
    MenuRegionItem item;
    item.title = std::move(title);
    return item;
  }

  // {"id": id, "title": title, "items": []}.
  nlohmann::json toJson() const;
};

}  // namespace app
