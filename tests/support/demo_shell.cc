#include "tests/support/demo_data.h"
#include "tests/support/standin_service.h"

namespace standin {

// The home shell's start-up questions: no newer version and no call ringing.
void installShellDemo(StandinService& service) {
  service.onJson("POST", "v1/check/check-version",
                 {{"update", 0}, {"latestVersion", ""}, {"latestDesc", ""}});
  service.onJson("POST", "v1/live/get-calling", {{"message", {{"msgId", ""}}}});
}

// `make run`'s client hears of a newer version at start. The notes break lines with the two
// characters backslash and "n", as the service writes them. The in-process tests keep the
// answer above, so no notice lies over the screens they drive.
void installNewVersionDemo(StandinService& service) {
  service.onJson("POST", "v1/check/check-version",
                 {{"update", 1},
                  {"latestVersion", "2.3.1"},
                  {"latestDesc", "1. 仪表盘推荐机器人一键使用\\n2. 修复若干已知问题\\n3. 优化启动速度"}});
}

}  // namespace standin
