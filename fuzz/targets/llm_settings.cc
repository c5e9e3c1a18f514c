// An LLM bot's stored settings and the vendor list as the service answers them: any bytes
// give records or nothing without throwing, the parameter names come once each, and the
// prompt variables and MCP entries written back read again as the same objects.
#include "features/bots/llm/llm_settings.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "core/text/json_text.h"
#include "support/fuzz_support.h"

// Uses the same bytes in two ways: parsed as a service answer, whose setting, vendors and save
// body are built from it, and as raw text handed straight to the string decoders. The second part
// runs even when the text is not JSON, so the decoders also meet input that the parser rejected.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string text = fuzz::bytesOf(data, size);
  const bots::JsonObject doc = core::parseOrderedJson(text);
  if (!doc.is_discarded()) {
    // The const operator[] needs a key that exists, so contains() is asked first. An answer
    // without "data" is read as the payload itself.
    const bots::JsonObject& answerData =
        doc.is_object() && doc.contains("data") ? doc["data"] : doc;
    const bots::LlmBotSetting setting = bots::llmBotSettingFromJson(answerData);
    (void)bots::decodeObjectArray(setting.paramJson);
    (void)bots::decodeObjectArray(setting.mcpJson);
    if (answerData.is_array()) {
      for (const auto& entry : answerData) {
        const bots::LlmVendor vendor = bots::llmVendorFromJson(entry);
        if (vendor.params) (void)bots::llmParamNames(*vendor.params);
      }
    }
    bots::LlmSaveRequest request;
    request.key = setting.key;
    request.paramJson = setting.paramJson;
    // A discarded value is not an object either, so this one check covers both a failed parse and
    // a wrong type.
    fuzz::check(core::parseOrderedJson(bots::writeLlmJson(bots::llmSaveBody(request))).is_object(),
                "a save body that does not read back");
  }
  if (const auto names = bots::llmParamNames(text)) {
    const std::set<std::string> distinct(names->begin(), names->end());
    // The set drops repeats: a, b, a would give 3 names against 2 distinct ones.
    fuzz::check(distinct.size() == names->size(), "a parameter name twice");
  }
  if (const auto objects = bots::decodeObjectArray(text)) {
    std::vector<bots::LlmVariable> variables;
    std::vector<bots::McpServerEntry> servers;
    for (const auto& object : *objects) {
      variables.push_back({object});
      servers.push_back({object});
    }
    const auto variablesBack = bots::decodeObjectArray(bots::variablesJson(variables));
    const auto serversBack = bots::decodeObjectArray(bots::mcpEntriesJson(servers));
    // An empty array must come back as a list of size 0; no value at all fails the check.
    fuzz::check(variablesBack && variablesBack->size() == variables.size(),
                "variables written do not read back");
    fuzz::check(serversBack && serversBack->size() == servers.size(),
                "MCP entries written do not read back");
  }
  (void)bots::decodeObject(text);
  return 0;
}
