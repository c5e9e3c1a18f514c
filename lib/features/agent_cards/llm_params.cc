/*
 * Decodes the parameter sets of a chat's LLM bots, carries the user's values over reloads and
 * writes a set as the JSON text a message takes along. loadLlmParams awaits the answer and gives
 * it to applyLlmParamsBody, which decodes it, merges it with the held sets and publishes the
 * result. Changes to the notifier are made on a copy of the state and put in place with setState,
 * so listeners get a complete new state and not one edited halfway.
 */
#include "features/agent_cards/llm_params.h"

#include <algorithm>
#include <utility>

#include "core/log/log.h"
#include "core/text/json_text.h"
#include "features/agent_cards/llm_params_api.h"

namespace agent_cards {

namespace {

using Json = nlohmann::ordered_json;

constexpr int kSuccessCode = 1;
constexpr char kSelectType[] = "select";
constexpr char kInputType[] = "input";

// Absent or null: empty; a text: itself; anything else throws (a malformed answer).
std::string textMember(const Json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return "";
  return it->get<std::string>();
}

// A missing type, or one that is not text, gives "" and so matches neither "select" nor "input".
std::string typeOf(const Json& param) {
  auto it = param.find("type");
  return it != param.end() && it->is_string() ? it->get<std::string>() : "";
}

// Compares the ids as JSON values, so the number 5 and the text "5" differ. Two parameters without
// an id do not match, which keeps a value from moving between unrelated entries.
bool sameId(const Json& a, const Json& b) {
  auto ia = a.find("id");
  auto ib = b.find("id");
  return ia != a.end() && ib != b.end() && *ia == *ib;
}

// The key that holds the user's value for this parameter's type.
const char* valueKey(const Json& param) {
  return typeOf(param) == kSelectType ? "selectValue" : "value";
}

// The key comes from the fresh definition. If a parameter changed from "input" to "select", the
// held "selectValue" is looked for, so text typed under "value" is not carried into the selection.
Json mergeParamValue(const ParamList& held, Json fresh) {
  auto old =
      std::find_if(held.begin(), held.end(), [&](const Json& p) { return sameId(p, fresh); });
  if (old == held.end()) return fresh;
  const char* key = valueKey(fresh);
  auto value = old->find(key);
  if (value != old->end() && !value->is_null()) fresh[key] = *value;
  return fresh;
}

// With 2 sets, index 4 becomes 1 and index -3 becomes 0. The empty list is handled first, since
// count - 1 would otherwise give -1.
int clampIndex(int index, std::size_t count) {
  if (count == 0 || index < 0) return 0;
  return std::min(index, static_cast<int>(count) - 1);
}

}  // namespace

ParamList parseLlmParamList(const Json& value) {
  if (!value.is_string()) return {};
  try {
    Json list = core::parseOrderedJson(value.get<std::string>());
    if (!list.is_array()) throw std::runtime_error("not a JSON array");
    ParamList params;
    for (auto& item : list) {
      // One item that is no object drops the whole list, not just itself. The exception is caught
      // below, so the bot's set still arrives, with no parameters.
      if (!item.is_object()) throw std::runtime_error("not a JSON object");
      params.push_back(std::move(item));
    }
    return params;
  } catch (const std::exception& e) {
    core::appLog(std::string("Param JSON parse error: ") + e.what());
    return {};
  }
}

LlmParam llmParamFromJson(const Json& entry) {
  LlmParam param;
  param.botId = textMember(entry, "botId");
  param.prompt = textMember(entry, "prompt");
  param.botNickname = textMember(entry, "botNickname");
  auto json = entry.find("paramJson");
  if (json != entry.end()) param.params = parseLlmParamList(*json);
  param.isOpen = true;
  return param;
}

LlmParam withParams(const LlmParam& param, ParamList params) {
  LlmParam next = param;
  next.params = std::move(params);
  next.isOpen = true;
  return next;
}

LlmParamInfo copyWith(const LlmParamInfo& info, LlmParamInfoChange change) {
  LlmParamInfo next = info;
  if (change.llmParams) next.llmParams = std::move(*change.llmParams);
  if (change.isOpen) next.isOpen = *change.isOpen;
  if (change.selectedIndex) next.selectedIndex = *change.selectedIndex;
  return next;
}

std::optional<LlmParam> selectedLlmParam(const LlmParamInfo& info) {
  const int index = info.selectedIndex;
  if (index < 0 || index >= static_cast<int>(info.llmParams.size())) return std::nullopt;
  return info.llmParams[index];
}

std::string llmParamsJson(const LlmParam& param) {
  Json list = Json::array();
  // Each item is copied, so adding botId does not touch the held set; a botId already in the item
  // is overwritten.
  for (Json item : param.params) {
    item["botId"] = param.botId;
    list.push_back(std::move(item));
  }
  // A value typed in broken UTF-8 must not stop the send.
  return list.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<LlmParam> mergeLlmParams(const std::vector<LlmParam>& held,
                                     std::vector<LlmParam> fresh) {
  // Walks the fresh sets only, so a held bot that the answer no longer names is dropped along with
  // its values.
  for (auto& param : fresh) {
    auto old = std::find_if(held.begin(), held.end(),
                            [&](const LlmParam& p) { return p.botId == param.botId; });
    if (old == held.end()) continue;
    ParamList merged;
    merged.reserve(param.params.size());
    // The items are moved out of param.params, which withParams then replaces with the merged
    // list.
    for (auto& item : param.params) merged.push_back(mergeParamValue(old->params, std::move(item)));
    param = withParams(param, std::move(merged));
  }
  return fresh;
}

void LlmParamNotifier::applyLlmParamsBody(const std::string& body) {
  std::vector<LlmParam> fresh;
  try {
    const Json answer = core::parseOrderedJson(body);
    if (answer.is_discarded()) throw std::runtime_error("the answer is not JSON");
    if (core::requireAnswerCode(answer) != kSuccessCode) return;
    // A missing "data" or "list" throws in at(), and a malformed entry throws in llmParamFromJson.
    // The sets are gathered in a local list first, so either failure leaves the state as it was.
    for (const auto& entry : answer.at("data").at("list")) {
      fresh.push_back(llmParamFromJson(entry));
    }
  } catch (const std::exception& e) {
    core::appLog(std::string("Failed to fetch LLM params: ") + e.what());
    return;
  }
  // The held sets are read here, after the answer came in, so a value entered while the request
  // was running is kept too. isOpen is not part of the change, so a reload neither expands nor
  // collapses the panel.
  auto merged = mergeLlmParams(state().llmParams, std::move(fresh));
  const int index = clampIndex(state().selectedIndex, merged.size());
  setState(copyWith(state(), {.llmParams = std::move(merged), .selectedIndex = index}));
}

void LlmParamNotifier::setLlmParamValue(const std::string& botId, const std::string& paramId,
                                        const std::string& value) {
  std::vector<LlmParam> params = state().llmParams;
  for (auto& param : params) {
    if (param.botId != botId) continue;
    for (auto& item : param.params) {
      // Only text ids can match here, because paramId is text. The loops do not stop at the first
      // hit: duplicates of a bot or parameter all receive the value.
      auto id = item.find("id");
      if (id == item.end() || !id->is_string() || id->get<std::string>() != paramId) continue;
      const std::string type = typeOf(item);
      if (type == kInputType) item["value"] = value;
      if (type == kSelectType) item["selectValue"] = value;
    }
  }
  setState(copyWith(state(), {.llmParams = std::move(params)}));
}

void LlmParamNotifier::selectLlmBot(int index) {
  const int count = static_cast<int>(state().llmParams.size());
  // Unlike clampIndex, an index past the end goes to the first set and not the last: with 3 sets,
  // 3 gives 0.
  setState(copyWith(state(), {.selectedIndex = index >= 0 && index < count ? index : 0}));
}

void LlmParamNotifier::openLlmParamPanel() { setState(copyWith(state(), {.isOpen = true})); }

void LlmParamNotifier::closeLlmParamPanel() { setState(copyWith(state(), {.isOpen = false})); }

// The arguments are taken by value because the coroutine goes on after its caller has returned;
// references could dangle across the co_await.
core::Task<void> loadLlmParams(std::shared_ptr<LlmParamNotifier> notifier, std::string chatId,
                               proto::ChatType chatType) {
  auto request = llmSettingRefParamsApi(std::move(chatId), chatType);
  std::string body = co_await std::move(request);
  notifier->applyLlmParamsBody(body);
}

}  // namespace agent_cards
