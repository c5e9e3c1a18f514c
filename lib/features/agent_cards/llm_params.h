// A chat's LLM parameters: the parameter sets of the chat's LLM bots with the values the
// user entered, which bot's set is shown and sent, and whether the panel is expanded. One
// notifier per chat id; a reload takes the definitions from the service and keeps every
// value entered for a parameter that still exists. Nothing is stored on disk; the sets are
// discarded at sign-out. Main loop only.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async/task.h"
#include "core/models/llm_param.h"
#include "core/proto/enums.pb.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"

namespace agent_cards {

using core::LlmParam;
using core::LlmParamInfo;
using ParamList = std::vector<nlohmann::ordered_json>;

// One entry of the service's list: `botId`, `prompt`, `botNickname` (absent or null: empty;
// any other non-text throws nlohmann::json::exception) and the params decoded from
// `paramJson`.
LlmParam llmParamFromJson(const nlohmann::ordered_json& entry);
// A text holding a JSON array of objects, decoded; anything else gives an empty list (a
// text that is no such array is logged as "Param JSON parse error: ...").
ParamList parseLlmParamList(const nlohmann::ordered_json& value);
// The same bot with other params (and isOpen true).
LlmParam withParams(const LlmParam& param, ParamList params);

// The fields a copyWith changes; the others are kept.
struct LlmParamInfoChange {
  std::optional<std::vector<LlmParam>> llmParams = std::nullopt;
  std::optional<bool> isOpen = std::nullopt;
  std::optional<int> selectedIndex = std::nullopt;
};
LlmParamInfo copyWith(const LlmParamInfo& info, LlmParamInfoChange change);

// The set at selectedIndex, none when the index lies outside the list.
std::optional<LlmParam> selectedLlmParam(const LlmParamInfo& info);
// What a sent message carries as `content.llmParams`: the set's whole params list as JSON
// text, every object with `botId` set to the set's bot ("[]" for no params).
std::string llmParamsJson(const LlmParam& param);

// A reload's sets merged with the held ones: a set of a held bot keeps, per parameter of
// a held `id`, the held `selectValue` (type "select") or `value` (other types) unless that
// is null or absent. Order and definitions are the reload's.
std::vector<LlmParam> mergeLlmParams(const std::vector<LlmParam>& held,
                                     std::vector<LlmParam> fresh);

class LlmParamNotifier : public core::Notifier<LlmParamInfo> {
 public:
  LlmParamNotifier() : Notifier(LlmParamInfo{}, "llm params disposed") {}

  // The answer of the parameter request: a `code` other than 1 changes nothing, as does a
  // body that does not decode (logged "Failed to fetch LLM params: ..."). Otherwise the sets
  // are merged with those held now; a selectedIndex beyond the new list moves to its last
  // entry, so the panel's set is the one that is edited and sent.
  void applyLlmParamsBody(const std::string& body);

  // In bot `botId`'s set, parameter `paramId` gets `value` ("input") or `selectValue`
  // ("select"); other types are left alone.
  void setLlmParamValue(const std::string& botId, const std::string& paramId,
                        const std::string& value);
  // An index outside the list selects the first set.
  void selectLlmBot(int index);
  void openLlmParamPanel();
  void closeLlmParamPanel();

  std::optional<LlmParam> selectedLlmParam() const {
    return agent_cards::selectedLlmParam(state());
  }
};

inline const core::FamilyProvider<LlmParamNotifier> llmParamsProvider{
    "llmParamsProvider",
    [](core::Container&, const std::string&) { return core::makeHolder<LlmParamNotifier>(); }};

// Fetches the chat's sets and merges them into the notifier (kept alive meanwhile; a
// notifier discarded before the answer ignores it). Never throws.
core::Task<void> loadLlmParams(std::shared_ptr<LlmParamNotifier> notifier, std::string chatId,
                               proto::ChatType chatType);

}  // namespace agent_cards
