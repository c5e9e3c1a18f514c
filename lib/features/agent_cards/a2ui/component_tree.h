// Reading a surface's components: the children a component names (its "child", its list
// of "children", or a template repeated over a data path) and the values its properties
// bind (a literal, or {"path": ...} read against the component's data context).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "features/agent_cards/a2ui/data_model.h"

namespace a2ui {

// A template repeats over at most this many elements,
inline constexpr std::size_t kMaxTemplateItems = 500;
// or this many in a list whose view builds only the entries in view.
inline constexpr std::size_t kMaxWindowedTemplateItems = 50000;

struct ChildRef {
  std::string componentId;
  std::string dataContext;  // the data path relative paths start from ("" is the root)
};

struct Children {
  std::vector<ChildRef> refs;
  // The data path a template follows ("" for a fixed list).
  std::string templatePath;
};

// The children `component` names in `context`; a template gives at most `maxTemplateItems`.
Children childrenOf(const nlohmann::json& component, const DataModel& model,
                    const std::string& context,
                    std::size_t maxTemplateItems = kMaxTemplateItems);

// Whether `component`'s children come from a template.
bool hasTemplateChildren(const nlohmann::json& component);

// A bound value: a literal as it is, or the value at {"path"} (null when absent). The
// absolute path read goes to `boundPath` ("" for a literal).
nlohmann::json resolveValue(const nlohmann::json& value, const DataModel& model,
                            const std::string& context, std::string* boundPath = nullptr);

// The text of a bound string property ("" when the component has none).
std::string resolveText(const nlohmann::json& component, const char* key, const DataModel& model,
                        const std::string& context, std::string* boundPath = nullptr);

}  // namespace a2ui
