// JSON from outside through the text helpers: any bytes give a discarded value or one that
// nests no deeper than the limit and is written, without throwing, as JSON that reads back.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "core/text/json_text.h"
#include "support/fuzz_support.h"

namespace {

// The deepest nesting of arrays and objects, counted without recursing.
template <class Json>
int depthOf(const Json& root) {
  int deepest = 0;
  std::vector<std::pair<const Json*, int>> stack{{&root, 0}};
  while (!stack.empty()) {
    const auto [value, depth] = stack.back();
    stack.pop_back();
    if (!value->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *value) stack.push_back({&child, depth + 1});
  }
  return deepest;
}

template <class Json>
void checkRead(const Json& doc) {
  if (doc.is_discarded()) return;
  fuzz::check(depthOf(doc) <= core::kMaxJsonDepth, "a value nests deeper than the limit");
  const Json back = core::parseJson(core::dumpJson(doc));
  fuzz::check(!back.is_discarded() && depthOf(back) == depthOf(doc),
              "a written value does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string text = fuzz::bytesOf(data, size);
  const nlohmann::json doc = core::parseJson(text);
  checkRead(doc);
  const nlohmann::ordered_json ordered = core::parseOrderedJson(text);
  fuzz::check(doc.is_discarded() == ordered.is_discarded(),
              "the two readers disagree on whether a text is JSON");
  if (!ordered.is_discarded()) {
    fuzz::check(depthOf(ordered) == depthOf(doc), "the two readers nest differently");
    fuzz::check(!core::parseOrderedJson(core::dumpJson(ordered)).is_discarded(),
                "a written value does not read back");
  }
  return 0;
}
