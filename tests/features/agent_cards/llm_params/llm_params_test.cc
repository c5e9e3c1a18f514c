// The records and rules of a chat's LLM parameters: reading the service's entries, the
// merge of a reload with the values entered, the selection and what a message carries.
#include "features/agent_cards/llm_params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/log/log.h"

namespace {

using agent_cards::LlmParam;
using agent_cards::LlmParamInfo;
using agent_cards::LlmParamNotifier;
using Json = nlohmann::ordered_json;

// Checks the LLM parameter code without a service: entries are decoded from JSON, reloads are
// merged with held values, and LlmParamNotifier is fed whole answer bodies as text. Small builders
// make parameters, sets and answers, and described() flattens sets into short lines to compare.
// Log lines are caught by an object that swaps the app's sink for its own lifetime and then puts
// the earlier one back, so nested captures must end in reverse order.
class LogLines {
 public:
  LogLines() {
    // The sink points at this object, so it must stay where it was built until the destructor
    // runs.
    previous_ = core::setAppLogSink([this](std::string_view l) { lines.emplace_back(l); });
  }
  ~LogLines() { core::setAppLogSink(previous_); }
  bool has(const std::string& prefix) const {
    for (const auto& l : lines) {
      // rfind with position 0 can match only at the start of the line.
      if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  std::vector<std::string> lines;

 private:
  core::LogSink previous_;
};

// A null value leaves the key out, so input("a") and input("a", nullptr) build the same parameter,
// and described() prints "-" for it.
Json input(const std::string& id, Json value = nullptr) {
  Json p = {{"id", id}, {"type", "input"}, {"label", "标签" + id}, {"name", id}};
  if (!value.is_null()) p["value"] = value;
  return p;
}

// The choice of a select is kept under "selectValue", not "value"; the merge and the edits have to
// pick the key by type.
Json select(const std::string& id, Json value = nullptr) {
  Json p = {{"id", id}, {"type", "select"}, {"options", "甲#乙#丙"}};
  if (!value.is_null()) p["selectValue"] = value;
  return p;
}

LlmParam bot(const std::string& botId, std::vector<Json> params) {
  LlmParam p;
  p.botId = botId;
  p.botNickname = "机器人" + botId;
  p.params = std::move(params);
  p.isOpen = true;
  return p;
}

// "bot: id=value ..." for each set, values as JSON.
std::vector<std::string> described(const std::vector<LlmParam>& list) {
  std::vector<std::string> out;
  for (const auto& p : list) {
    std::string line = p.botId + ":";
    for (const auto& item : p.params) {
      // Looks only at the key that belongs to the type, so a stray "value" on a select would not
      // show. dump() keeps the quotes, which tells the text "1" from the number 1.
      const char* key = item.value("type", "") == "select" ? "selectValue" : "value";
      line += " " + item.value("id", "?") + "=" + (item.contains(key) ? item[key].dump() : "-");
    }
    out.push_back(line);
  }
  return out;
}

TEST(LlmParamRecordsTest, ReadsServiceEntriesAndTheirParameterText) {
  LogLines log;
  const Json entry = {{"botId", "b1"},
                      {"prompt", "你是助手"},
                      {"botNickname", nullptr},
                      {"paramJson", R"([{"id":"a","type":"input","name":"城市"}])"}};
  const LlmParam p = agent_cards::llmParamFromJson(entry);
  EXPECT_EQ(p.botId, "b1");
  EXPECT_EQ(p.prompt, "你是助手");
  // A null nickname reads as empty text and, like the rest of this entry, logs nothing.
  EXPECT_EQ(p.botNickname, "");
  ASSERT_EQ(p.params.size(), 1u);
  EXPECT_EQ(p.params[0]["name"], "城市");
  EXPECT_TRUE(p.isOpen);
  EXPECT_TRUE(log.lines.empty());

  // Each gives an empty list; only texts that are no array of objects are logged.
  struct Case {
    Json paramJson;
    bool logged;
  };
  // Strings are parsed as JSON text: "[1]" is an array, but its element is no object, so it is
  // logged. The number 42 and a real array are not text and give an empty list silently.
  const std::vector<Case> cases = {{"", true},    {"null", true},    {R"({"id":"a"})", true},
                                   {"[1]", true}, {Json(42), false}, {Json::array(), false}};
  for (const auto& c : cases) {
    // A fresh capture for each case, so a line from one cannot count for the next.
    LogLines caseLog;
    EXPECT_TRUE(agent_cards::parseLlmParamList(c.paramJson).empty()) << c.paramJson.dump();
    EXPECT_EQ(caseLog.has("Param JSON parse error: "), c.logged) << c.paramJson.dump();
  }
  LogLines absent;
  EXPECT_TRUE(agent_cards::llmParamFromJson({{"botId", "b1"}}).params.empty());
  EXPECT_TRUE(absent.lines.empty());

  // A botId of the wrong type throws instead of falling back to empty, so a caller has to catch
  // it. applyLlmParamsBody turns the same entry into a log line.
  EXPECT_THROW(agent_cards::llmParamFromJson({{"botId", 7}}), nlohmann::json::exception);
}

TEST(LlmParamMergeTest, ReloadKeepsEnteredValuesOfParametersThatStillExist) {
  struct Case {
    const char* what;
    std::vector<LlmParam> held;
    std::vector<LlmParam> fresh;
    std::vector<std::string> expected;
  };
  // The fresh list decides which sets and parameters exist and their order; the held list only
  // supplies values, matched by bot and then by parameter id. With b1 {a=1, gone=2} and b3 held,
  // and b2 {c}, b1 {a} fresh, the result is b2 with c unset, then b1 with a=1.
  const std::vector<Case> cases = {
      {"nothing held takes the service's values",
       {},
       {bot("b1", {input("a", "服务")})},
       {"b1: a=\"服务\""}},
      {"a typed value wins over the service's",
       {bot("b1", {input("a", "我填的")})},
       {bot("b1", {input("a", "服务"), input("n")})},
       {"b1: a=\"我填的\" n=-"}},
      {"a null held value keeps the service's",
       {bot("b1", {input("a", nullptr)})},
       {bot("b1", {input("a", "服务")})},
       {"b1: a=\"服务\""}},
      {"a parameter turned select keeps the service's choice without a held one",
       {bot("b1", {input("a", "我填的")})},
       {bot("b1", {select("a", "乙")})},
       {"b1: a=\"乙\""}},
      {"a held choice survives",
       {bot("b1", {select("a", "丙")})},
       {bot("b1", {select("a", "甲")})},
       {"b1: a=\"丙\""}},
      {"bots and parameters no longer listed are dropped, order is the service's",
       {bot("b1", {input("a", "1"), input("gone", "2")}), bot("b3", {input("x", "3")})},
       {bot("b2", {input("c")}), bot("b1", {input("a")})},
       {"b2: c=-", "b1: a=\"1\""}},
      {"the first held set of a bot is the one matched",
       {bot("b1", {input("a", "first")}), bot("b1", {input("a", "second")})},
       {bot("b1", {input("a")})},
       {"b1: a=\"first\""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(described(agent_cards::mergeLlmParams(c.held, c.fresh)), c.expected) << c.what;
  }
  // Keys the panel does not read travel unchanged.
  Json extra = input("a");
  // The custom key is on the fresh side only, so the merge must put the held value into the fresh
  // parameter and keep the rest of it.
  extra["custom"] = {{"k", 1}};
  auto merged = agent_cards::mergeLlmParams({bot("b1", {input("a", "v")})}, {bot("b1", {extra})});
  EXPECT_EQ(merged[0].params[0]["custom"]["k"], 1);
  EXPECT_EQ(merged[0].params[0]["value"], "v");
}

// Code 1 is the one the notifier accepts; the refusal test passes 0.
std::string answer(const Json& list, int code = 1) {
  return Json{{"code", code}, {"msg", "success"}, {"data", {{"list", list}}}}.dump();
}

// The parameters are dumped to text, as in a service entry; no parameters gives "[]", which is
// valid.
Json entryOf(const std::string& botId, const std::vector<Json>& params) {
  return {{"botId", botId}, {"botNickname", "机器人" + botId}, {"paramJson", Json(params).dump()}};
}

TEST(LlmParamNotifierTest, EditsSelectionAndPanelState) {
  LlmParamNotifier n;
  EXPECT_EQ(n.selectedLlmParam(), std::nullopt);
  n.applyLlmParamsBody(answer(Json::array(
      {entryOf("b1", {input("a"), select("s"), {{"id", "o"}}}), entryOf("b2", {input("a")})})));
  n.setLlmParamValue("b1", "a", "北京");
  n.setLlmParamValue("b1", "s", "乙");
  // This parameter has an id but no type, so the edit is ignored, as is the one for an unknown bot
  // below.
  n.setLlmParamValue("b1", "o", "无控件");
  n.setLlmParamValue("b9", "a", "没有这个机器人");
  // Both bots have a parameter "a", and only the one in b1 changes: an edit is addressed by bot
  // and parameter together.
  EXPECT_EQ(described(n.state().llmParams),
            (std::vector<std::string>{"b1: a=\"北京\" s=\"乙\" o=-", "b2: a=-"}));
  EXPECT_FALSE(n.state().llmParams[0].params[2].contains("value"));

  n.selectLlmBot(1);
  EXPECT_EQ(n.selectedLlmParam()->botId, "b2");
  // An index outside the list selects the first set, not the nearest. The selection was 1 before,
  // so the 0 is no leftover.
  n.selectLlmBot(5);
  EXPECT_EQ(n.state().selectedIndex, 0);
  n.selectLlmBot(-1);
  EXPECT_EQ(n.state().selectedIndex, 0);
  n.closeLlmParamPanel();
  EXPECT_FALSE(n.state().isOpen);
  n.openLlmParamPanel();
  EXPECT_TRUE(n.state().isOpen);
}

TEST(LlmParamNotifierTest, FailedOrRefusedAnswersChangeNothing) {
  LlmParamNotifier n;
  n.applyLlmParamsBody(answer(Json::array({entryOf("b1", {input("a")}), entryOf("b2", {})})));
  n.setLlmParamValue("b1", "a", "值");
  n.selectLlmBot(1);
  n.closeLlmParamPanel();
  // Taken after a value, the selection and the panel were all changed, so that a reset to the
  // starting state would show.
  const std::string before = n.state().toString();

  // The body with an empty data object lacks its list and is a failure. An empty list under code 1
  // is a valid answer and would clear the sets.
  const std::vector<std::string> bodies = {"",
                                           "不是JSON",
                                           answer(Json::array(), 0),
                                           R"({"code":1,"data":{}})",
                                           answer(Json::array({Json{{"botId", 7}}})),
                                           R"({"code":"1"})",
                                           "[]"};
  for (const auto& body : bodies) {
    LogLines log;
    n.applyLlmParamsBody(body);
    EXPECT_EQ(n.state().toString(), before) << body;
    // Only a refusal by code is silent.
    EXPECT_EQ(log.has("Failed to fetch LLM params: "), body != answer(Json::array(), 0)) << body;
  }
}

TEST(LlmParamNotifierTest, ReloadWithFewerBotsSelectsTheLastOne) {
  LlmParamNotifier n;
  n.applyLlmParamsBody(
      answer(Json::array({entryOf("b1", {}), entryOf("b2", {}), entryOf("b3", {input("a")})})));
  n.selectLlmBot(2);
  n.setLlmParamValue("b3", "a", "保留");

  // The panel shows the last set when the index is beyond the list; edits and sends must
  // then reach that same set.
  n.applyLlmParamsBody(answer(Json::array({entryOf("b1", {}), entryOf("b3", {input("a")})})));
  // Index 2 of three sets no longer exists in a list of two, so it becomes 1. That is b3 again,
  // and its typed value came along in the merge.
  EXPECT_EQ(n.state().selectedIndex, 1);
  ASSERT_TRUE(n.selectedLlmParam().has_value());
  EXPECT_EQ(n.selectedLlmParam()->botId, "b3");
  EXPECT_EQ(n.selectedLlmParam()->params[0]["value"], "保留");
  EXPECT_TRUE(n.state().isOpen);

  n.applyLlmParamsBody(answer(Json::array()));
  EXPECT_TRUE(n.state().llmParams.empty());
  // With no sets left there is no last one to select, so the index returns to 0 and
  // selectedLlmParam() gives nothing.
  EXPECT_EQ(n.state().selectedIndex, 0);
  EXPECT_EQ(n.selectedLlmParam(), std::nullopt);
}

TEST(LlmParamSendTest, EveryParameterCarriesTheBotId) {
  // The second parameter brings its own botId, which must be replaced by that of the set.
  LlmParam p = bot("b1", {input("a", "北京"), {{"id", "s"}, {"botId", "old"}}});
  const Json sent = Json::parse(agent_cards::llmParamsJson(p));
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& item : sent) EXPECT_EQ(item["botId"], "b1");
  EXPECT_EQ(sent[0]["value"], "北京");
  EXPECT_EQ(sent[0]["name"], "a");
  // A set without parameters gives an empty array, not empty text.
  EXPECT_EQ(agent_cards::llmParamsJson(bot("b2", {})), "[]");
  // The held set itself stays without botId.
  EXPECT_FALSE(p.params[0].contains("botId"));
}

}  // namespace
