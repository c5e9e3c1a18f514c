// Developer forwarding in `make run`: the demo user's bots to forward (the assistant, whose
// chat has the direct-send instruction 今日总结, among them) and a receiver that prints each
// test event it gets: set the link to <stand-in address>dev/test-events.
#include "tests/support/demo_data.h"
#include "tests/support/standin_bot_forward.h"
#include "tests/support/standin_service.h"

namespace standin {

void installBotForwardDemo(StandinService& service) {
  BotForwardStandin forward(service);  // the state stays with the handler
  forward.setBots(demoForwardBots());
  serveDemoTestEventReceiver(service);
}

}  // namespace standin
