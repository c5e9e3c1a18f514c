/*
 * Turns menu entries into JSON by recursion through their submenus, and supplies the label and the
 * emptiness check used when a menu is opened.
 */
#include "app/menus/context_menu_item.h"

#include <algorithm>

namespace app {

const std::string& ContextMenuItem::label() const {
  // Static, because the returned reference must outlive the call.
  static const std::string kEmpty;
  return title ? *title : kEmpty;
}

nlohmann::json ContextMenuItem::toJson() const {
  nlohmann::json sub = nlohmann::json::array();
  for (const auto& item : items) sub.push_back(item.toJson());
  return {{"title", title ? nlohmann::json(*title) : nlohmann::json(nullptr)},
          {"items", std::move(sub)}};
}

bool hasEntries(const std::vector<ContextMenuItem>& items) {
  // An empty list and a list of separators both give false.
  return std::any_of(items.begin(), items.end(),
                     [](const ContextMenuItem& item) { return item.isEntry(); });
}

nlohmann::json MenuRegionItem::toJson() const {
  nlohmann::json sub = nlohmann::json::array();
  for (const auto& item : items) sub.push_back(item.toJson());
  return {{"id", id ? nlohmann::json(*id) : nlohmann::json(nullptr)},
          {"title", title},
          {"items", std::move(sub)}};
}

}  // namespace app
