#include "tests/support/demo_data.h"
#include "tests/support/standin_profile_bind.h"
#include "tests/support/standin_service.h"

namespace standin {

// Binding, devices and deactivation for `make run`: codes are the ones the stand-in prints.
// The demo's signed-in account is the phone account of the account demo; its devices are
// this one and two others.
void installBindDemo(StandinService& service) {
  static ProfileBindStandin* bind = nullptr;
  delete bind;
  bind = new ProfileBindStandin(service);
  AccountUser user;
  user.phone = "13800000000";
  bind->setUser(user);
  constexpr std::int64_t kMarch2025 = 1741309500;
  constexpr std::int64_t kDay = 86400;
  bind->setDevices({
      {.platform = "linux", .deviceId = "larkbay-linux-demo", .loginTime = kMarch2025},
      {.platform = "android", .deviceId = "android-5f2c9a", .loginTime = kMarch2025 - kDay},
      {.platform = "web", .deviceId = "web-81d7e0", .loginTime = kMarch2025 - 3 * kDay},
  });
}

}  // namespace standin
