// A2UI messages from outside through the validity rule, a surface controller and the
// component tree: nothing throws or crashes, a valid message writes back as one that is
// valid again, array indexes never grow an array by more than one, and template children
// stay within their limit.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "core/text/json_text.h"
#include "features/agent_cards/a2ui/component_tree.h"
#include "features/agent_cards/a2ui/surface_controller.h"
#include "features/agent_cards/a2ui/text_stream.h"
#include "support/fuzz_support.h"

namespace {

// Walks a surface's components from the root as a view would: each node once per path.
void walk(a2ui::SurfaceController& controller, const std::string& surfaceId) {
  auto def = controller.definition(surfaceId);
  if (!def) return;
  const a2ui::DataModel* model = controller.dataModel(surfaceId);
  if (!model) return;
  std::vector<std::pair<a2ui::ChildRef, int>> stack{{{a2ui::kRootComponentId, ""}, 0}};
  int visited = 0;
  while (!stack.empty() && visited < 5000) {
    auto [ref, depth] = stack.back();
    stack.pop_back();
    ++visited;
    auto found = def->components->find(ref.componentId);
    if (found == def->components->end() || depth > 32) continue;
    (void)a2ui::resolveText(found->second, "text", *model, ref.dataContext);
    const auto children = a2ui::childrenOf(found->second, *model, ref.dataContext);
    fuzz::check(children.templatePath.empty() || children.refs.size() <= a2ui::kMaxTemplateItems,
                "a template repeats past its limit");
    for (const auto& child : children.refs) stack.push_back({child, depth + 1});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string text = fuzz::bytesOf(data, size);
  a2ui::SurfaceController controller({a2ui::basicCatalog()});
  a2ui::TextStreamParser parser;
  // The text as a card would see it, and each JSON line on its own.
  for (const auto& e : parser.add(text)) {
    if (e.kind != a2ui::StreamEvent::Kind::message) continue;
    const nlohmann::json back = e.message.toJson();
    fuzz::check(a2ui::decodeMessage(back).has_value(), "a valid message writes back invalid");
    controller.handleMessage(e.message);
  }
  const nlohmann::json value = core::parseJson(text);
  if (!value.is_discarded()) {
    if (auto m = a2ui::decodeMessage(value)) controller.handleMessage(*m);
  }
  for (const auto& id : controller.surfaceIds()) walk(controller, id);

  // Index writes: an array never grows by more than one element per write.
  a2ui::DataModel model;
  model.set("/a", nlohmann::json::array());
  std::string path = "/a/" + text.substr(0, std::min<std::size_t>(text.size(), 24));
  model.set(path, nlohmann::json(1));
  const nlohmann::json* a = model.find("/a");
  fuzz::check(a && a->is_array() && a->size() <= 1, "an index write grew an array by more than one");
  return 0;
}
