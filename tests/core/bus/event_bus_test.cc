// The event bus's delivery rules.
#include "core/bus/event_bus.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/bus/bus_records.h"
#include "tests/core/async/log_capture.h"
#include "tests/support/loop.h"

namespace {

// Each test uses its own bus; the process-wide one is checked once at the end.
class EventBusTest : public ::testing::Test {
 protected:
  core::EventBus bus_;
  std::vector<std::string> got_;
};

std::string describe(const core::BusRecord& r) {
  if (auto* e = r.as<core::AppEvent>()) return "app:" + e->type;
  if (auto* t = r.as<std::string>()) return "text:" + *t;
  if (auto* m = r.as<core::MessageBlockedEvent>()) return "blocked:" + m->msgId;
  if (auto* l = r.as<core::MsgLocationEvent>()) return "location:" + l->msgId;
  return "other";
}

TEST_F(EventBusTest, DeliversInALaterTurnAfterTheFiringCodeHasFinished) {
  bool firingDone = false;
  int logouts = 0;
  auto sub = bus_.on<core::AppEvent>([&](const core::AppEvent& e) {
    EXPECT_TRUE(firingDone) << "a subscriber must not run inside fireEvent";
    if (e.type == core::AppEvent::kLogout) ++logouts;
  });
  bus_.fireEvent(core::AppEvent{.type = core::AppEvent::kLogout});
  EXPECT_EQ(logouts, 0);
  firingDone = true;
  testsupport::drainLoop();
  EXPECT_EQ(logouts, 1) << "exactly once per firing";
  testsupport::drainLoop();
  EXPECT_EQ(logouts, 1);
}

TEST_F(EventBusTest, TypedSubscriptionsSeeOnlyTheirTypeAndTheGeneralOneSeesAllInOrder) {
  std::vector<std::string> texts, apps, all;
  auto t = bus_.on<std::string>([&](const std::string& s) { texts.push_back(s); });
  auto a = bus_.on<core::AppEvent>([&](const core::AppEvent& e) { apps.push_back(e.type); });
  auto any =
      bus_.on<core::BusRecord>([&](const core::BusRecord& r) { all.push_back(describe(r)); });

  bus_.fireEvent(core::AppEvent{.type = core::AppEvent::kInviteApply});
  bus_.fireEvent(core::kEventPostCreate);
  bus_.fireEvent(core::MessageBlockedEvent{.msgId = "m1", .chatId = "c1"});
  bus_.fireEvent(std::string(core::kMessageListStandby));
  bus_.fireEvent(core::AppEvent{.type = core::AppEvent::kCompleteApply});
  testsupport::drainLoop();

  EXPECT_EQ(texts, (std::vector<std::string>{"eventPostCreate", "MESSAGE-LIST-STANDBY"}));
  EXPECT_EQ(apps, (std::vector<std::string>{"invite_apply", "complete_apply"}));
  EXPECT_EQ(all, (std::vector<std::string>{"app:invite_apply", "text:eventPostCreate", "blocked:m1",
                                           "text:MESSAGE-LIST-STANDBY", "app:complete_apply"}));
}

TEST_F(EventBusTest, RecordFiredBeforeSubscribingIsNeverDelivered) {
  bus_.fireEvent(core::AppEvent{.type = core::AppEvent::kLogout});
  auto sub = bus_.on<core::AppEvent>([&](const core::AppEvent& e) { got_.push_back(e.type); });
  testsupport::drainLoop();
  EXPECT_TRUE(got_.empty()) << "even when the subscription came in the same turn";
  bus_.fireEvent(core::AppEvent{.type = core::AppEvent::kAgreeInviteApply});
  testsupport::drainLoop();
  EXPECT_EQ(got_, std::vector<std::string>{"agree_invite_apply"});
}

TEST_F(EventBusTest, CancelledSubscriberGetsNothingThatWasStillUndelivered) {
  std::optional<core::Subscription> later;
  auto first = bus_.on<std::string>([&](const std::string& s) {
    got_.push_back("first:" + s);
    later.reset();  // cancels a subscriber that has not had this record yet
  });
  later = bus_.on<std::string>([&](const std::string& s) { got_.push_back("later:" + s); });
  auto own = bus_.on<std::string>([&](const std::string& s) { got_.push_back("own:" + s); });
  bus_.fireEvent(core::kEventPostEdit);
  bus_.fireEvent(core::kEventPostDelete);
  own.reset();  // fired, not delivered yet
  testsupport::drainLoop();
  EXPECT_EQ(got_, (std::vector<std::string>{"first:eventPostEdit", "first:eventPostDelete"}));
}

TEST_F(EventBusTest, WorkDoneBySubscribersWaitsForLaterTurns) {
  std::optional<core::Subscription> added;
  auto first = bus_.on<core::AppEvent>([&](const core::AppEvent& e) {
    got_.push_back("first:" + e.type);
    if (e.type == core::AppEvent::kInviteApply) {
      added = bus_.on<core::AppEvent>(
          [&](const core::AppEvent& f) { got_.push_back("added:" + f.type); });
      bus_.fireEvent(core::AppEvent{.type = core::AppEvent::kCompleteApply});
    }
  });
  auto second =
      bus_.on<core::AppEvent>([&](const core::AppEvent& e) { got_.push_back("second:" + e.type); });
  bus_.fireEvent(core::AppEvent{.type = core::AppEvent::kInviteApply});
  testsupport::drainLoop();
  EXPECT_EQ(got_, (std::vector<std::string>{"first:invite_apply", "second:invite_apply",
                                            "first:complete_apply", "second:complete_apply",
                                            "added:complete_apply"}));
}

TEST_F(EventBusTest, ThrowingSubscriberIsLoggedAndOthersStillHearTheRecord) {
  testsupport::LogCapture log;
  auto bad = bus_.on<core::MsgLocationEvent>(
      [](const core::MsgLocationEvent&) { throw std::runtime_error("list not ready"); });
  auto good = bus_.on<core::MsgLocationEvent>([&](const core::MsgLocationEvent& e) {
    got_.push_back(e.name + "#" + std::to_string(e.index) + ":" + e.msgId);
  });
  bus_.fireEvent(core::MsgLocationEvent{.msgId = "m9"});
  testsupport::drainLoop();
  EXPECT_EQ(got_, std::vector<std::string>{"msg_location_event#-1:m9"});
  EXPECT_TRUE(log.contains("list not ready"));
}

TEST_F(EventBusTest, BusDestroyedWithRecordsInFlightDropsThem) {
  auto bus = std::make_unique<core::EventBus>();
  int heard = 0;
  auto sub = bus->on<core::BusRecord>([&](const core::BusRecord&) { ++heard; });
  bus->fireEvent(core::kEventPostCreate);
  bus.reset();
  testsupport::drainLoop();
  EXPECT_EQ(heard, 0);
  EXPECT_FALSE(sub.active());
}

TEST(ProcessBusTest, FreeFunctionsUseTheOneProcessWideBus) {
  EXPECT_EQ(&core::eventBus(), &core::eventBus());
  std::vector<std::string> got;
  auto sub = core::eventBus().on<std::string>([&](const std::string& s) { got.push_back(s); });
  core::fireEvent(core::kEventPostDelete);
  testsupport::drainLoop();
  EXPECT_EQ(got, std::vector<std::string>{"eventPostDelete"});
}

}  // namespace
