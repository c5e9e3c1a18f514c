/*
 * Turns a component's JSON into references to its children and the current values of its
 * properties. childrenOf() reads fixed names or repeats a template over data, giving each
 * reference the context its own relative paths start from. resolveValue() reads a binding through
 * the DataModel or evaluates a call, and resolveText() adds the display form. No state is kept, so
 * a result must be asked for again after the data changes.
 */
#include "features/agent_cards/a2ui/component_tree.h"

#include "features/agent_cards/a2ui/functions.h"

namespace a2ui {

bool hasTemplateChildren(const nlohmann::json& component) {
  if (!component.is_object()) return false;
  auto list = component.find("children");
  return list != component.end() && list->is_object();
}

// The first form that fits wins, in the order child, tabs, trigger, children. Entries of the wrong
// type are skipped, and nothing here checks that a named component exists.
Children childrenOf(const nlohmann::json& component, const DataModel& model,
                    const std::string& context, std::size_t maxTemplateItems) {
  Children out;
  if (!component.is_object()) return out;
  if (auto child = component.find("child"); child != component.end() && child->is_string()) {
    out.refs.push_back({child->get<std::string>(), context});
    return out;
  }
  // Tabs name a child per tab; a Modal its trigger, then its content.
  if (auto tabs = component.find("tabs"); tabs != component.end() && tabs->is_array()) {
    for (const auto& tab : *tabs) {
      if (!tab.is_object()) continue;
      auto c = tab.find("child");
      if (c != tab.end() && c->is_string()) out.refs.push_back({c->get<std::string>(), context});
    }
    return out;
  }
  if (auto trigger = component.find("trigger"); trigger != component.end() && trigger->is_string()) {
    out.refs.push_back({trigger->get<std::string>(), context});
    auto content = component.find("content");
    if (content != component.end() && content->is_string()) {
      out.refs.push_back({content->get<std::string>(), context});
    }
    return out;
  }
  auto list = component.find("children");
  if (list == component.end()) return out;
  if (list->is_array()) {
    for (const auto& id : *list) {
      if (id.is_string()) out.refs.push_back({id.get<std::string>(), context});
    }
    return out;
  }
  if (!list->is_object()) return out;
  const auto id = list->find("componentId");
  const auto path = list->find("path");
  if (id == list->end() || !id->is_string() || path == list->end() || !path->is_string()) {
    return out;
  }
  // Set before the lookup, so a caller knows which path to follow even while no data is there.
  out.templatePath = resolvePath(context, path->get<std::string>());
  const nlohmann::json* items = model.find(out.templatePath);
  if (!items) return out;
  // The root is written "/", and adding "/0" to that would give "//0"; an empty base gives "/0".
  // For "/items" the third element's context is "/items/2".
  const std::string base = out.templatePath == "/" ? "" : out.templatePath;
  if (items->is_array()) {
    for (std::size_t i = 0; i < items->size() && i < maxTemplateItems; ++i) {
      out.refs.push_back({id->get<std::string>(), base + "/" + std::to_string(i)});
    }
  } else if (items->is_object()) {
    std::size_t n = 0;
    for (const auto& [key, value] : items->items()) {
      if (n++ >= maxTemplateItems) break;
      // The key is escaped: "a/b" under "/items" gives "/items/a~1b", one token rather than two.
      out.refs.push_back({id->get<std::string>(), base + pointerOf({key})});
    }
  }
  return out;
}

// An object is tried as a path first, then as a call, and gives null when it is neither. Lists
// come back unchanged, without their elements being resolved.
nlohmann::json resolveValue(const nlohmann::json& value, const DataModel& model,
                            const std::string& context, std::string* boundPath) {
  if (boundPath) boundPath->clear();
  if (value.is_object()) {
    auto path = value.find("path");
    if (path != value.end() && path->is_string()) {
      const std::string absolute = resolvePath(context, path->get<std::string>());
      if (boundPath) *boundPath = absolute;
      const nlohmann::json* found = model.find(absolute);
      return found ? *found : nlohmann::json();
    }
    if (isFunctionCall(value)) {
      ReadPaths reads;
      nlohmann::json result = evaluateValue(value, model, context, &reads);
      // A call is bound to the first path it read; views that need every path use
      // evaluateValue.
      if (boundPath && !reads.empty()) *boundPath = reads.front();
      return result;
    }
    return nlohmann::json();
  }
  return value;
}

std::string resolveText(const nlohmann::json& component, const char* key, const DataModel& model,
                        const std::string& context, std::string* boundPath) {
  if (boundPath) boundPath->clear();
  auto it = component.find(key);
  if (it == component.end()) return "";
  return displayText(resolveValue(*it, model, context, boundPath));
}

}  // namespace a2ui
