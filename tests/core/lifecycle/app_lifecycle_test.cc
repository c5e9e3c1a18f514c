#include "core/lifecycle/app_lifecycle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lifecycle/window_events.h"
#include "engine/method_channel.h"
#include "tests/support/loop.h"

namespace {

using core::AppLifecycleState;

// The window-manager plugin's side of the channel.
class WindowEventsTest : public ::testing::Test {
 protected:
  void SetUp() override { events_.attach(messenger_); }

  // Sends events the way the plugin does and waits until each was answered.
  void emit(const std::vector<std::string>& names) {
    for (const auto& name : names) {
      bool answered = false;
      plugin_.invokeMethod("onEvent", engine::ValueMap{{"eventName", name}},
                           [&answered](const engine::MethodResult&) { answered = true; });
      ASSERT_TRUE(testsupport::runLoopUntil([&] { return answered; })) << name;
    }
  }

  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  engine::MethodChannel plugin_{messenger_, core::kWindowManagerChannel, engine::Side::Platform};
  core::WindowEvents events_;
};

TEST_F(WindowEventsTest, FansEveryEventOutToEachListener) {
  std::vector<std::string> first, second;
  auto a = events_.listen([&](const std::string& n) { first.push_back(n); });
  auto b = events_.listen([&](const std::string& n) { second.push_back(n); });
  emit({"focus", "move"});
  b.reset();
  emit({"close"});
  EXPECT_EQ(first, (std::vector<std::string>{"focus", "move", "close"}));
  EXPECT_EQ(second, (std::vector<std::string>{"focus", "move"}));
}

TEST_F(WindowEventsTest, AnswersOtherMethodsAsNotImplementedAndStopsWhenDetached) {
  std::vector<std::string> heard;
  auto sub = events_.listen([&](const std::string& n) { heard.push_back(n); });
  std::string code;
  plugin_.invokeMethod("somethingElse", {}, [&](const engine::MethodResult& r) {
    code = r.ok() ? "ok" : r.error().code;
  });
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !code.empty(); }));
  EXPECT_EQ(code, engine::kErrorNotImplemented);

  events_.detach();
  EXPECT_FALSE(messenger_->hasHandler(engine::Side::App, core::kWindowManagerChannel));
  emit({"focus"});
  EXPECT_TRUE(heard.empty());
}

struct LifecycleCase {
  const char* name;
  std::vector<std::string> events;
  std::vector<AppLifecycleState> heard;
};

class AppLifecycleTest : public WindowEventsTest,
                         public ::testing::WithParamInterface<LifecycleCase> {};

TEST_P(AppLifecycleTest, FollowsTheWindow) {
  core::AppLifecycle lifecycle(events_);
  std::vector<AppLifecycleState> heard;
  auto sub = lifecycle.listen([&](AppLifecycleState s) { heard.push_back(s); });
  EXPECT_FALSE(lifecycle.state().has_value());
  emit(GetParam().events);
  EXPECT_EQ(heard, GetParam().heard);
  if (!heard.empty()) {
    EXPECT_EQ(lifecycle.state(), heard.back());
  }
}

constexpr auto R = AppLifecycleState::resumed;
constexpr auto I = AppLifecycleState::inactive;
constexpr auto H = AppLifecycleState::hidden;

INSTANTIATE_TEST_SUITE_P(
    Events, AppLifecycleTest,
    ::testing::Values(
        LifecycleCase{"ShownThenFocused", {"show", "focus"}, {I, R}},
        LifecycleCase{"Blur", {"focus", "blur"}, {R, I}},
        LifecycleCase{
            "BlurWhileMinimisedStaysHidden", {"focus", "minimize", "blur", "restore"}, {R, H, I}},
        LifecycleCase{
            "HiddenToTrayAndBack", {"focus", "hide", "blur", "show", "focus"}, {R, H, I, R}},
        LifecycleCase{"RestoredWithFocus", {"focus", "minimize", "restore"}, {R, H, R}},
        LifecycleCase{"FocusShowsAMissedShow", {"hide", "focus"}, {H, R}},
        LifecycleCase{"RepeatsAndOtherEventsAreSilent",
                      {"focus", "focus", "move", "resize", "maximize"},
                      {R}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
