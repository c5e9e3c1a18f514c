// The pins of the demo service that `make run` starts: three of the demo conversations, and
// the pin, mute and removal endpoints (accepted; the demo list itself does not change).
#include "tests/support/demo_data.h"
#include "tests/support/standin_pins.h"
#include "tests/support/standin_service.h"

namespace standin {

void installPinsDemo(StandinService& service) {
  // The handlers keep the pins; the standin object itself is not needed afterwards.
  PinsStandin pins(service);
  pins.setPins({pinEntry(501, "200001", 2, "", 1), pinEntry(502, "100001", 1),
                pinEntry(503, "300001", 3, "", 1)});
}

}  // namespace standin
