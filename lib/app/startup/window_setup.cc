#include "app/startup/window_setup.h"

#include <chrono>

#include "app/bench_marker.h"
#include "core/async/sleep.h"
#include "core/channels/platform_channel.h"
#include "core/log/log.h"

namespace app {

namespace {

using engine::Value;
using engine::ValueMap;
using namespace std::chrono_literals;

constexpr const char* kChannel = "window_manager";
// The window manager applies state changes asynchronously; a size set while the window is
// still maximised would be lost, so each change is waited for, within a bound.
constexpr auto kStatePoll = 20ms;
constexpr auto kStateWait = 2s;

// Each call's task is made in its own statement: the method name and the arguments are
// temporaries that must not sit inside a co_await expression (g++ 12).
core::Task<Value> call(std::string method, Value args = {}) {
  std::string channel = kChannel;
  co_return co_await core::invokePlatform(std::move(channel), std::move(method), std::move(args));
}

core::Task<bool> flag(std::string method) {
  auto answer = call(std::move(method));
  Value v = co_await std::move(answer);
  co_return v.asBool();
}

// Polls `method` until it answers `expected` or the bound passes.
core::Task<void> waitForFlag(std::string method, bool expected) {
  for (auto waited = 0ms; waited < kStateWait; waited += kStatePoll) {
    auto answer = flag(method);
    if ((co_await std::move(answer)) == expected) co_return;
    auto pause = core::sleepFor(kStatePoll);
    co_await std::move(pause);
  }
}

core::Task<void> waitForSize(int width, int height) {
  for (auto waited = 0ms; waited < kStateWait; waited += kStatePoll) {
    auto answer = call("getSize");
    Value size = co_await std::move(answer);
    if (size["width"].asInt() == width && size["height"].asInt() == height) co_return;
    auto pause = core::sleepFor(kStatePoll);
    co_await std::move(pause);
  }
}

// Leaves a window state when the window is in it.
core::Task<void> leaveState(std::string query, std::string leave, Value args) {
  auto in = flag(query);
  if (!(co_await std::move(in))) co_return;
  auto left = call(std::move(leave), std::move(args));
  co_await std::move(left);
  auto settled = waitForFlag(std::move(query), false);
  co_await std::move(settled);
}

}  // namespace

WindowOptions mainWindowOptions() { return WindowOptions{}; }

core::Task<void> initWindowManager() {
  auto ready = call("ensureInitialized");
  co_await std::move(ready);
}

core::Task<void> showMainWindow(WindowOptions options, std::function<core::Task<void>()> callback) {
  try {
    auto ready = call("waitUntilReadyToShow");
    co_await std::move(ready);
    auto fullScreen =
        leaveState("isFullScreen", "setFullScreen", ValueMap{{"isFullScreen", false}});
    co_await std::move(fullScreen);
    auto maximized = leaveState("isMaximized", "unmaximize", Value());
    co_await std::move(maximized);
    auto minimized = leaveState("isMinimized", "restore", Value());
    co_await std::move(minimized);

    auto resize = call("setSize", ValueMap{{"width", options.width}, {"height", options.height}});
    co_await std::move(resize);
    // Centring uses the window's current size, so wait until the new one is in effect.
    auto sized = waitForSize(options.width, options.height);
    co_await std::move(sized);
    if (options.center) {
      auto center = call("center");
      co_await std::move(center);
    }
    auto ratioAnswer = call("getDevicePixelRatio");
    const double ratio = (co_await std::move(ratioAnswer)).asDouble(1.0);
    auto minimum = call("setMinimumSize", ValueMap{{"width", options.minWidth * ratio},
                                                   {"height", options.minHeight * ratio},
                                                   {"devicePixelRatio", ratio}});
    co_await std::move(minimum);
    auto taskbar = call("setSkipTaskbar", ValueMap{{"isSkipTaskbar", options.skipTaskbar}});
    co_await std::move(taskbar);
    // An empty title would leave the window unnamed in window lists and task switchers:
    // the runner's title stays then.
    if (!options.title.empty()) {
      auto title = call("setTitle", ValueMap{{"title", options.title}});
      co_await std::move(title);
    }
    if (callback) {
      auto shown = callback();
      co_await std::move(shown);
    }
  } catch (const std::exception& e) {
    core::appLog(std::string("showMainWindow: ") + e.what());
  }
}

core::Task<void> showAndFocusWindow() {
  auto show = call("show");
  co_await std::move(show);
  auto focus = call("focus");
  co_await std::move(focus);
  markStartStep("window-shaped");
}

}  // namespace app
