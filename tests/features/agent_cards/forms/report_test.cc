// The report of card actions against the stand-in service: the request body and its key
// order, the trace on standard output (keys and kinds, never values), and the edge cases of
// the report as one table.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/agent_cards/agent_action_report.h"
#include "features/conversations/current_chat.h"
#include "tests/support/loop.h"
#include "tests/support/standin_agent_report.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_service.h"

namespace {

using agent_cards::SubmitMessage;
using agent_cards::SubmitPart;
using nlohmann::ordered_json;

constexpr char kReportUser[] = "100001";

// The interaction travels as a string inside the part's JSON, so it is encoded twice: {"a":1}
// becomes {"interaction":"{\"a\":1}"}. Broken JSON such as {oops still makes a well-formed part.
// Invalid UTF-8 would make dump() throw, which is why the table writes that part by hand.
SubmitPart interactionPart(const std::string& interaction) {
  return {agent_cards::kDataPartKind, ordered_json{{"interaction", interaction}}.dump()};
}

struct ReportCase {
  std::string name;
  std::vector<SubmitPart> parts;
  bool hasChat = true;
  // Needs as many entries in contexts and actionNames as this number says: index i of both
  // describes one expected report, and a shorter list throws at at(i).
  std::size_t reports;                  // requests that reach the service
  // Searched as substrings, so the start of a line is enough where the rest is the parser's own
  // wording.
  std::vector<std::string> lines;       // lines the trace must hold
  // A nullptr entry means JSON null, which is not equal to the empty object expected for an empty
  // context.
  std::vector<ordered_json> contexts;   // formContext of each report
  std::vector<std::string> actionNames;
};

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<standin::StandinService>();
    testsupport::useStandinApi(*service_);
    core::saveSessionToken("token-report");
    report_ = std::make_unique<standin::AgentReportStandin>(*service_, kReportUser);
    report_->setFollowUp(false);
    container_ = std::make_unique<core::Container>();
    // The sink captures this, so it must be taken out before the fixture dies. The one it replaces
    // is kept for TearDown.
    previousSink_ = core::setAppLogSink([this](std::string_view line) {
      std::lock_guard<std::mutex> lock(logMutex_);
      // The line break keeps a search from matching across two neighbouring log lines.
      log_.append(line).push_back('\n');
    });
  }
  // The container goes first, then the loop runs what is still queued while the sink and its
  // buffer exist. Restoring the old sink comes last.
  void TearDown() override {
    container_.reset();
    testsupport::drainLoop();
    core::setAppLogSink(previousSink_);
  }
  void openChat(const std::string& chatId, proto::ChatType type) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = type;
    container_->get(conversations::currentChatProvider)->setState(row);
  }
  // Holds a raw pointer to the fixture's container, so a target must not be used after container_
  // is reset. The two ids come back in the body as msgId and senderId.
  agent_cards::ReportTarget target() { return {container_.get(), "card-7", "300007"}; }

  // Runs the event, waits for `reports` requests and the answers' lines, gives the trace.
  std::string submit(const SubmitMessage& m, std::size_t reports) {
    // Drops lines left from earlier work, so the returned trace belongs to this event alone.
    traceLines();
    agent_cards::onSurfaceSubmit(m, target());
    // The count is a total since SetUp, not per event, so a caller adds what was there before. The
    // wait gives up after ten seconds without failing, which leaves the exact count for the caller
    // to check.
    testsupport::runLoopUntil([&] { return report_->reports().size() >= reports; },
                              std::chrono::seconds(10));
    // The answers are logged when they arrive.
    testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(150));
    // The fixed pause before this also gives a surplus request time to arrive and upset the
    // caller's exact count.
    return traceLines();
  }
  // The log lines written since the last call (the trace goes through the app's log).
  std::string traceLines() {
    std::lock_guard<std::mutex> lock(logMutex_);
    // Reads and empties the buffer under one lock, so a line logged in between cannot be lost.
    return std::exchange(log_, std::string());
  }

  std::mutex logMutex_;
  std::string log_;
  core::LogSink previousSink_;

  // Declared before report_, which is built over it, so that report_ is destroyed first when the
  // fixture goes.
  std::unique_ptr<standin::StandinService> service_;
  std::unique_ptr<standin::AgentReportStandin> report_;
  std::unique_ptr<core::Container> container_;
};

TEST_F(ReportTest, APressReportsItsFormInTheKeyOrderAndTracesNoValues) {
  openChat("group-9", proto::CT_GROUP);
  a2ui::SubmitEvent e;
  e.surfaceId = "signup";
  e.sourceComponentId = "send";
  e.name = "signup_submit";
  e.context = {{"name", "李明"}, {"code", "hunter2-secret"}, {"topics", {"ai", "db"}}};
  const std::string out = submit(agent_cards::submitMessageOf(e), 1);
  ASSERT_EQ(report_->reports().size(), 1u);
  const ordered_json& body = report_->reports()[0];
  std::vector<std::string> keys;
  // ordered_json keeps the order in which the keys arrived. Plain json would sort them, and the
  // comparison would say nothing about the order sent.
  for (const auto& [k, v] : body.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"msgId", "chatType", "chatId", "senderId", "actionName",
                                            "sourceComponentId", "formContext",
                                            "interactionJson"}));
  EXPECT_EQ(body["msgId"], "card-7");
  EXPECT_EQ(body["chatType"], static_cast<int>(proto::CT_GROUP));
  EXPECT_EQ(body["chatId"], "group-9");
  EXPECT_EQ(body["senderId"], "300007");
  EXPECT_EQ(body["actionName"], "signup_submit");
  EXPECT_EQ(body["sourceComponentId"], "send");
  EXPECT_EQ(body["formContext"]["code"], "hunter2-secret");
  // interactionJson is a string that holds JSON, hence the second parse. The version and timestamp
  // were not set on the event; submitMessageOf and the report add them on the way.
  const auto interaction = ordered_json::parse(body["interactionJson"].get<std::string>());
  EXPECT_EQ(interaction["version"], "v0.9");
  EXPECT_EQ(interaction["action"]["surfaceId"], "signup");
  EXPECT_TRUE(interaction["action"]["timestamp"].is_string());
  const auto request = service_->requestsTo(standin::kAgentFormReportPath).at(0);
  EXPECT_EQ(request.header("token"), "token-report");
  // The trace shows the form's keys and kinds only.
  EXPECT_NE(out.find("===== A2UI 按钮事件 ====="), std::string::npos);
  // The trace lists the keys alphabetically, although the event gave name, code, topics.
  EXPECT_NE(out.find("  Context keys: [code, name, topics]"), std::string::npos) << out;
  EXPECT_NE(out.find("    code: \"string\""), std::string::npos) << out;
  EXPECT_NE(out.find("A2UI 表单上报成功: "), std::string::npos) << out;
  // The body above did carry this value, so its absence here shows that the trace, not the
  // request, leaves it out.
  EXPECT_EQ(out.find("hunter2"), std::string::npos) << out;
  EXPECT_EQ(out.find("李明"), std::string::npos) << out;
}

TEST_F(ReportTest, EdgeCasesOfTheReport) {
  // Joins raw text, so an action can be any JSON: {"name":"go"} becomes
  // {"version":"v0.9","action":{"name":"go"}}.
  auto act = [](const std::string& action) {
    return interactionPart(R"({"version":"v0.9","action":)" + action + "}");
  };
  // Two cases put a good part after a bad one and differ on purpose: a part of another kind is
  // skipped and "after" is still reported, while invalid UTF-8 ends the event and "never" is not
  // sent.
  const std::vector<ReportCase> cases = {
      {"empty context is still reported",
       {act(R"({"name":"go","sourceComponentId":"b","context":{}})")},
       true, 1,
       {"  ⚠️ Context 为空！需要在按钮的 action.event.context 中定义要收集的字段",
        R"(  示例: "context": {"name": {"$data": "nameField.value"}})"},
       {ordered_json::object()}, {"go"}},
      {"no context gives null", {act(R"({"name":"go"})")}, true, 1, {"  Context type: null"},
       {nullptr}, {"go"}},
      {"a number name is sent as text", {act(R"({"name":42,"context":{"a":1}})")}, true, 1, {},
       {{{"a", 1}}}, {"42"}},
      {"no action: warning, no request", {interactionPart(R"({"version":"v0.9"})")}, true, 0,
       {"  ⚠️ 没有 action 字段，检查 JSON 结构"}, {}, {}},
      {"action not an object", {interactionPart(R"({"action":"x"})")}, true, 0,
       {"  解析 interaction JSON 失败: action is not an object"}, {}, {}},
      {"interaction not JSON", {interactionPart("{oops")}, true, 0,
       {"  解析 interaction JSON 失败: "}, {}, {}},
      {"two parts give two reports",
       {act(R"({"name":"one","context":{}})"), act(R"({"name":"two","context":{}})")}, true, 2,
       {"Parts count: 2"}, {ordered_json::object(), ordered_json::object()}, {"one", "two"}},
      {"a part of another kind is skipped",
       {SubmitPart{"text", "hi"}, act(R"({"name":"after"})")}, true, 1, {"  Part is not data"},
       {nullptr}, {"after"}},
      {"bytes that are not UTF-8 end the event",
       {SubmitPart{agent_cards::kDataPartKind, "{\"interaction\":\"\xff\"}"},
        act(R"({"name":"never"})")},
       true, 0, {}, {}, {}},
      {"no current chat: no request", {act(R"({"name":"go"})")}, false, 0,
       {"无法获取当前会话信息"}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.hasChat) {
      openChat("300007", proto::CT_BOT);
    } else {
      // The fixture is shared by the whole table, so the chat of the previous case has to be
      // cleared or this one would be reported.
      container_->get(conversations::currentChatProvider)->setState(nullptr);
    }
    // Earlier requests stay recorded. The first three cases send one each, so the fourth starts at
    // 3 and, expecting none, must end at 3.
    const std::size_t before = report_->reports().size();
    SubmitMessage m;
    m.parts = c.parts;
    const std::string out = submit(m, before + c.reports);
    ASSERT_EQ(report_->reports().size(), before + c.reports) << out;
    for (const auto& line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_NE(out.find("========================="), std::string::npos);
    // Requests run side by side: compare them in the order of their names.
    std::vector<std::pair<std::string, ordered_json>> got, want;
    for (std::size_t i = 0; i < c.reports; ++i) {
      const auto& body = report_->reports()[before + i];
      EXPECT_EQ(body["chatId"], "300007");
      got.emplace_back(body["actionName"].get<std::string>(), body["formContext"]);
      want.emplace_back(c.actionNames.at(i), c.contexts.at(i));
    }
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

TEST_F(ReportTest, AFailingAnswerIsLoggedAndNothingElseHappens) {
  openChat("300007", proto::CT_BOT);
  report_->setAnswer(1003, "表单已过期");
  SubmitMessage m;
  m.parts = {interactionPart(R"({"action":{"name":"go","context":{}}})")};
  std::string out = submit(m, 1);
  EXPECT_NE(out.find("A2UI 表单上报失败: 表单已过期"), std::string::npos) << out;
  // The service gone: the client's error, then the failure of the empty body.
  service_.reset();
  // Throws away what was logged so far. The first failure has the same prefix and would otherwise
  // satisfy the last check.
  traceLines();
  // submit() does not fit here: it waits on a request count that cannot grow once the service is
  // gone, then pauses only 150 ms. The client gets 1500 ms to fail instead.
  agent_cards::onSurfaceSubmit(m, target());
  testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(1500));
  out = traceLines();
  EXPECT_NE(out.find("A2UI 表单上报失败: "), std::string::npos) << out;
}

TEST(ReadInteractionPart, OnlyAnObjectWithATextInteraction) {
  EXPECT_EQ(agent_cards::readInteractionPart(interactionPart("abc")), "abc");
  // The last entry is invalid UTF-8: \xc3 opens a two-byte sequence and \x28 cannot continue it.
  // Bad bytes must give an empty result, not an exception.
  for (const std::string bytes : {"[]", "{}", R"({"interaction":5})", "not json", "\xc3\x28"}) {
    EXPECT_FALSE(agent_cards::readInteractionPart({agent_cards::kDataPartKind, bytes})) << bytes;
  }
}

}  // namespace
