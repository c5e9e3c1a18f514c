// StateHolder<T> and Subscription: notification order, equal values, lifetimes and
// changes made by listeners during a notification.
#include "core/state/holder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/state/state_holder.h"
#include "tests/core/async/log_capture.h"
#include "tests/core/state/tag.h"

namespace {

using statetest::tag;

enum class Tab { home, contact, alley, bot, dashboard };

TEST(StateHolderTest, NotifiesInSubscriptionOrderAndSkipsEqualValues) {
  core::StateHolder<Tab> tab(Tab::home);
  std::vector<std::string> calls;
  auto a = tab.listen([&](const Tab& t) { calls.push_back(tag("a", int(t))); });
  auto b = tab.listen([&](const Tab& t) { calls.push_back(tag("b", int(t))); });
  tab.set(Tab::contact);
  tab.set(Tab::contact);  // equal: nobody hears it
  tab.update([](Tab t) { return t == Tab::contact ? Tab::bot : Tab::home; });
  EXPECT_EQ(calls, (std::vector<std::string>{"a1", "b1", "a3", "b3"}));
  EXPECT_EQ(tab.get(), Tab::bot);
}

TEST(StateHolderTest, SubscriptionEndsListeningAndSurvivesTheHolder) {
  auto holder = std::make_unique<core::StateHolder<int>>(0);
  int heard = 0;
  core::Subscription sub = holder->listen([&](const int&) { ++heard; });
  holder->set(1);
  sub.reset();
  holder->set(2);
  EXPECT_EQ(heard, 1);

  core::Subscription outlives = holder->listen([&](const int&) { ++heard; });
  EXPECT_TRUE(outlives.active());
  holder.reset();  // the holder goes first
  EXPECT_FALSE(outlives.active());
  outlives.reset();  // and the late reset does nothing
}

TEST(StateHolderTest, ListenersMayChangeTheListWhileBeingCalled) {
  core::StateHolder<int> holder(0);
  std::vector<std::string> calls;
  std::optional<core::Subscription> second, added;
  core::Subscription first = holder.listen([&](const int& v) {
    calls.push_back(tag("first", v));
    second.reset();  // removes a later listener before it is called
    if (!added) {
      added = holder.listen([&](const int& w) { calls.push_back(tag("added", w)); });
    }
  });
  second = holder.listen([&](const int&) { calls.push_back("second"); });
  core::Subscription self;
  self = holder.listen([&](const int& v) {
    calls.push_back(tag("self", v));
    self.reset();  // removes itself while running
  });
  holder.set(1);
  holder.set(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"first1", "self1", "first2", "added2"}));
}

TEST(StateHolderTest, NestedSetDeliversTheNewestValueLastToEveryone) {
  core::StateHolder<int> holder(0);
  std::vector<int> heardByA, heardByB;
  auto a = holder.listen([&](const int& v) {
    heardByA.push_back(v);
    if (v == 1) holder.set(2);  // a listener reacts by writing again
  });
  auto b = holder.listen([&](const int& v) { heardByB.push_back(v); });
  holder.set(1);
  EXPECT_EQ(heardByA, (std::vector<int>{1, 2}));
  EXPECT_EQ(heardByB, (std::vector<int>{2})) << "b must not hear 1 after 2";
  EXPECT_EQ(holder.get(), 2);
}

TEST(StateHolderTest, ThrowingListenerIsLoggedAndTheOthersStillHear) {
  testsupport::LogCapture log;
  core::StateHolder<int> holder(0);
  std::vector<int> heard;
  auto bad = holder.listen([](const int&) { throw std::runtime_error("view gone"); });
  auto good = holder.listen([&](const int& v) { heard.push_back(v); });
  holder.set(1);
  bad.reset();  // the list is consistent again after the throw
  holder.set(2);
  EXPECT_EQ(heard, (std::vector<int>{1, 2}));
  EXPECT_TRUE(log.contains("view gone"));
  EXPECT_EQ(holder.listenerCount(), 1u);
}

TEST(StateHolderTest, DisposedHolderIsSilentAndIgnoresWrites) {
  auto holder = core::makeHolder<core::StateHolder<std::string>>("start");
  int heard = 0;
  auto sub = holder->listen([&](const std::string&) { ++heard; });
  holder->dispose();
  holder->set("after");
  EXPECT_EQ(heard, 0);
  EXPECT_EQ(holder->get(), "start");
  EXPECT_FALSE(holder->listen([&](const std::string&) { ++heard; }).active());
}

}  // namespace
