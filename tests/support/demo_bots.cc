// The bot console of the demo service that `make run` starts: the first demo account's bots
// (three of the console's and its LLM assistant), their event switches, bot creation, whose
// bots join that account's conversation list, address book and chat records, and the
// clearing of an LLM chat's context, and the LLM settings of the assistant (nothing stored
// at first; a save is served back and feeds the chat's parameter panel).
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_bot_settings_form.h"
#include "tests/support/standin_bots.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_composer_lists.h"
#include "tests/support/standin_llm_context.h"
#include "tests/support/standin_llm_settings.h"
#include "tests/support/standin_service.h"

namespace standin {

void installBotsDemo(StandinService& service) {
  DemoAccount& account = demoAccount(kDemoUserId);
  BotsStandin bots(service, {.conversations = account.conversations.get(),
                             .contacts = demoContactsStandin(),
                             .info = account.info.get(),
                             .creatorId = kDemoUserId});  // the state stays with the handlers
  // The assistant chat is an LLM bot of the demo user's own (the code assistant is not).
  std::vector<nlohmann::json> mine = demoConsoleBots();
  mine.push_back({{"botId", "300007"},
                  {"nickname", "智能助手"},
                  {"introduction", "由大模型驱动的通用助手。"},
                  {"avatarUrl", demoAvatarUrl("300007", "智能助手")},
                  {"token", "7d3e9b1a2c4f4e6a8b0c1d2e3f405162"},
                  {"link", ""},
                  {"linkStop", 0},
                  {"subscribeType", 1}});
  bots.setBots(std::move(mine));
  LlmContextStandin context(service);  // the state stays with the handler
  bots.setEvents("390001", {{"messageReceiveNormal", 1},
                            {"messageReceiveInstruction", 1},
                            {"groupJoin", 0},
                            {"groupLeave", 0},
                            {"botFollowed", 1},
                            {"botUnfollowed", 0},
                            {"botSetting", 1}});
  bots.setEvents("390002", {{"messageReceiveNormal", 1}, {"botFollowed", "1"}});
  installBotSettingsFormDemo(service, bots);

  // After the composer lists, whose parameter answers the saves feed.
  LlmSettingsStandin llm(service, {.putLlmParams = composerListsLlmWriter(service),
                                   .botName = [](const std::string& botId) {
                                     return botId == "300007" ? std::string("智能助手")
                                                              : std::string();
                                   }});
  llm.setVendors(demoLlmVendors(demoAvatarUrl("llm-vendor", "模型厂商")));
  const std::string imageBase = demoCdnBase("image");
  serveCustomVendorIcon(service, imageBase.substr(service.baseUrl().size()));
}

}  // namespace standin
