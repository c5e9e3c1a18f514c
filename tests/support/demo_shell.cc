#include "tests/support/demo_data.h"
#include "tests/support/standin_service.h"

namespace standin {

// The home shell's start-up questions: no newer version and no call ringing.
void installShellDemo(StandinService& service) {
  service.onJson("POST", "v1/check/check-version",
                 {{"update", 0}, {"latestVersion", ""}, {"latestDesc", ""}});
  service.onJson("POST", "v1/live/get-calling", {{"message", {{"msgId", ""}}}});
}

}  // namespace standin
