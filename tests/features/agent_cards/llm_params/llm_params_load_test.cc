// Loading a chat's LLM parameters from the stand-in service, the chat-opening slot and the
// sign-out reset.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/nav/session_reset.h"
#include "core/async/launch.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/agent_cards/install.h"
#include "features/agent_cards/llm_params.h"
#include "features/chat/chat_load_slots.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_composer_lists.h"
#include "tests/support/standin_service.h"

namespace {

using LoadJson = nlohmann::json;

constexpr char kBot[] = "300004";
constexpr char kGroup[] = "200001";

// paramJson is itself JSON text, here an array with one parameter, which is why style() reads
// at(0) twice.
LoadJson entry(const std::string& botId, const std::string& value) {
  LoadJson params = LoadJson::array({{{"id", "style"}, {"type", "input"}, {"value", value}}});
  return {{"botId", botId}, {"botNickname", "代码助手"}, {"paramJson", params.dump()}};
}

class LlmParamsLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<standin::StandinService>();
    testsupport::useStandinApi(*service_);
    core::saveSessionToken("token-llm");
    lists_ = std::make_unique<standin::ComposerListsStandin>(*service_);
    container_ = std::make_unique<core::Container>();
  }
  void TearDown() override {
    container_.reset();
    testsupport::drainLoop();
  }

  // The same id must lead to the same state each time; the tests set a value in one call and read
  // it in another.
  std::shared_ptr<agent_cards::LlmParamNotifier> params(const std::string& chatId) {
    return container_->get(agent_cards::llmParamsProvider, chatId);
  }
  // Returns once the load has ended, also after a refusal, so the state can be read on the next
  // line.
  void load(const std::string& chatId, proto::ChatType type) {
    core::blockOn(agent_cards::loadLlmParams(params(chatId), chatId, type));
  }
  std::string style(const std::string& chatId) {
    return params(chatId)->state().llmParams.at(0).params.at(0).value("value", "");
  }

  std::unique_ptr<standin::StandinService> service_;
  std::unique_ptr<standin::ComposerListsStandin> lists_;
  std::unique_ptr<core::Container> container_;
};

TEST_F(LlmParamsLoadTest, AsksForTheChatAndKeepsTypedValuesAcrossReloads) {
  lists_->putLlmParams(kGroup, LoadJson::array({entry(kBot, "服务")}));
  load(kGroup, proto::CT_GROUP);
  const auto sent = service_->requestsTo(standin::kLlmRefParamsPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(LoadJson::parse(sent[0].body), (LoadJson{{"chatId", kGroup}, {"chatType", 2}}));
  EXPECT_EQ(style(kGroup), "服务");

  params(kGroup)->setLlmParamValue(kBot, "style", "Google");
  load(kGroup, proto::CT_GROUP);
  EXPECT_EQ(style(kGroup), "Google");

  // A refusal, and a service that does not answer, change nothing.
  lists_->setLlmParamsCode(-1);
  load(kGroup, proto::CT_GROUP);
  EXPECT_EQ(style(kGroup), "Google");
  service_->on("POST", standin::kLlmRefParamsPath, [](const standin::RecordedRequest&) {
    return standin::Reply{.status = 500, .body = ""};
  });
  load(kGroup, proto::CT_GROUP);
  EXPECT_EQ(style(kGroup), "Google");
  // Only the group was loaded; another chat's parameters stay empty.
  EXPECT_TRUE(params(kBot)->state().llmParams.empty());
}

TEST_F(LlmParamsLoadTest, OpeningAChatLoadsAndSignOutForgetsTheValues) {
  agent_cards::install();
  // Stops the test before an unfilled slot is called.
  ASSERT_TRUE(static_cast<bool>(chat::chatLoadSlots().loadLlmParams));
  lists_->putLlmParams(kBot, LoadJson::array({entry(kBot, "")}));
  chat::chatLoadSlots().loadLlmParams(*container_, kBot, proto::CT_BOT);
  // The slot does not wait for the answer, so the loop runs until the entries appear.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !params(kBot)->state().llmParams.empty(); }));
  EXPECT_EQ(
      LoadJson::parse(service_->requestsTo(standin::kLlmRefParamsPath).at(0).body)["chatType"], 3);
  params(kBot)->setLlmParamValue(kBot, "style", "上个账号的值");
  // Closing the panel gives the reset something to undo; otherwise the isOpen check would prove
  // nothing.
  params(kBot)->closeLlmParamPanel();

  app::resetSessionProviders(*container_->get(app::sessionResetProvider));
  EXPECT_TRUE(params(kBot)->state().llmParams.empty());
  EXPECT_TRUE(params(kBot)->state().isOpen);

  // The next account's load does not merge the old account's value back in.
  load(kBot, proto::CT_BOT);
  // The service sends an empty value, so any text here would be a held one that won the merge.
  EXPECT_EQ(style(kBot), "");
}

}  // namespace
