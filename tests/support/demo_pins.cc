// The pins of the demo service that `make run` starts: three of the demo conversations, and
// the pin, mute and removal endpoints (a mute or a removal changes the demo's list).
#include <memory>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_pins.h"
#include "tests/support/standin_service.h"

namespace standin {

void installPinsDemo(StandinService& service) {
  DemoAccount& account = demoAccount(kDemoUserId);
  account.pins = std::make_unique<PinsStandin>(service, account.conversations.get());
  account.pins->setPins({pinEntry(501, "200001", 2, demoAvatarUrl("200001", "栎桥产品讨论组"), 1),
                         pinEntry(502, "100001", 1, demoAvatarUrl("100001", "李明")),
                         pinEntry(503, "300001", 3, demoAvatarUrl("300001", "天气小助手"), 1)});
}

}  // namespace standin
