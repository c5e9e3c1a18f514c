// The bot console of the demo service that `make run` starts: the first demo account's three
// bots, their event switches, and bot creation, whose bots join that account's conversation
// list, address book and chat records.
#include "tests/support/demo_data.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_bots.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_service.h"

namespace standin {

void installBotsDemo(StandinService& service) {
  DemoAccount& account = demoAccount(kDemoUserId);
  BotsStandin bots(service, {.conversations = account.conversations.get(),
                             .contacts = demoContactsStandin(),
                             .info = account.info.get(),
                             .creatorId = kDemoUserId});  // the state stays with the handlers
  bots.setBots(demoConsoleBots());
  bots.setEvents("390001", {{"messageReceiveNormal", 1},
                            {"messageReceiveInstruction", 1},
                            {"groupJoin", 0},
                            {"groupLeave", 0},
                            {"botFollowed", 1},
                            {"botUnfollowed", 0},
                            {"botSetting", 1}});
  bots.setEvents("390002", {{"messageReceiveNormal", 1}, {"botFollowed", "1"}});
}

}  // namespace standin
