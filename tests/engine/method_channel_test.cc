#include "engine/method_channel.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <thread>

#include "tests/support/loop.h"

namespace {

using engine::Messenger;
using engine::MethodCall;
using engine::MethodChannel;
using engine::MethodResult;
using engine::Responder;
using engine::Side;
using engine::Value;
using engine::ValueMap;

std::optional<MethodResult> callAndWait(MethodChannel& channel, const std::string& method,
                                        Value args = {}) {
  std::optional<MethodResult> result;
  channel.invokeMethod(method, std::move(args), [&](const MethodResult& r) { result = r; });
  testsupport::runLoopUntil([&] { return result.has_value(); });
  return result;
}

TEST(MethodChannel, CallsInBothDirections) {
  auto messenger = Messenger::create();
  MethodChannel appSide(messenger, "echo", Side::App);
  MethodChannel platformSide(messenger, "echo", Side::Platform);
  platformSide.setMethodCallHandler([](const MethodCall& call, std::shared_ptr<Responder> r) {
    r->success(ValueMap{{"method", call.method}, {"from", "platform"}, {"args", call.arguments}});
  });
  appSide.setMethodCallHandler([](const MethodCall& call, std::shared_ptr<Responder> r) {
    r->success(ValueMap{{"method", call.method}, {"from", "app"}});
  });

  auto toPlatform = callAndWait(appSide, "ping", ValueMap{{"n", 3}});
  ASSERT_TRUE(toPlatform && toPlatform->ok());
  EXPECT_EQ(toPlatform->value()["from"].asString(), "platform");
  EXPECT_EQ(toPlatform->value()["args"]["n"].asInt(), 3);

  auto toApp = callAndWait(platformSide, "onEvent");
  ASSERT_TRUE(toApp && toApp->ok());
  EXPECT_EQ(toApp->value()["from"].asString(), "app");
  EXPECT_EQ(toApp->value()["method"].asString(), "onEvent");
}

TEST(MethodChannel, CompletesInALaterLoopTurnEvenWhenAnsweredAtOnce) {
  auto messenger = Messenger::create();
  MethodChannel app(messenger, "c", Side::App);
  MethodChannel platform(messenger, "c", Side::Platform);
  bool handled = false;
  platform.setMethodCallHandler([&](const MethodCall&, std::shared_ptr<Responder> r) {
    handled = true;
    r->success(1);
  });
  bool completed = false;
  app.invokeMethod("m", {}, [&](const MethodResult&) { completed = true; });
  EXPECT_FALSE(handled);
  EXPECT_FALSE(completed);
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return completed; }));
}

TEST(MethodChannel, ErrorsAndMissingHandlersComplete) {
  auto messenger = Messenger::create();
  MethodChannel app(messenger, "work", Side::App);

  // Nobody handles the channel: "not implemented", never a hang.
  auto missing = callAndWait(app, "anything");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->ok());
  EXPECT_EQ(missing->error().code, engine::kErrorNotImplemented);

  {
    MethodChannel platform(messenger, "work", Side::Platform);
    platform.setMethodCallHandler([](const MethodCall& call, std::shared_ptr<Responder> r) {
      if (call.method == "fail") {
        r->error("bad_args", "width is missing", ValueMap{{"field", "width"}});
      } else if (call.method == "drop") {
        // Dropping the responder unanswered must still complete the call.
      } else if (call.method == "throw") {
        throw std::runtime_error("boom");
      } else if (call.method == "twice") {
        r->success(1);
        r->success(2);
      } else {
        r->notImplemented();
      }
    });

    auto failed = callAndWait(app, "fail");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error().code, "bad_args");
    EXPECT_EQ(failed->error().message, "width is missing");
    EXPECT_EQ(failed->error().details["field"].asString(), "width");

    auto dropped = callAndWait(app, "drop");
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->error().code, engine::kErrorNoReply);

    auto thrown = callAndWait(app, "throw");
    ASSERT_TRUE(thrown);
    EXPECT_FALSE(thrown->ok());
    EXPECT_EQ(thrown->error().message, "boom");

    int answers = 0;
    app.invokeMethod("twice", {}, [&](const MethodResult& r) {
      ++answers;
      EXPECT_EQ(r.value().asInt(), 1);
    });
    testsupport::runLoopUntil([&] { return answers > 0; });
    testsupport::drainLoop();
    EXPECT_EQ(answers, 1);

    auto unknown = callAndWait(app, "unknown");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->error().code, engine::kErrorNotImplemented);
  }

  // The platform end is gone, and with it its handler.
  auto gone = callAndWait(app, "fail");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->error().code, engine::kErrorNotImplemented);
}

TEST(MethodChannel, ResponderMayAnswerFromAnotherThread) {
  auto messenger = Messenger::create();
  MethodChannel app(messenger, "threads", Side::App);
  MethodChannel platform(messenger, "threads", Side::Platform);
  std::thread worker;
  platform.setMethodCallHandler([&](const MethodCall&, std::shared_ptr<Responder> r) {
    worker = std::thread([r] { r->success("from worker"); });
  });
  auto result = callAndWait(app, "go");
  worker.join();
  ASSERT_TRUE(result && result->ok());
  EXPECT_EQ(result->value().asString(), "from worker");
}

TEST(Value, ReadsLenientlyAndCompares) {
  Value v = ValueMap{{"i", 7},
                     {"d", 2.5},
                     {"s", "文本"},
                     {"l", engine::ValueList{1, true}},
                     {"b", engine::Bytes{1, 2}},
                     {"n", nullptr}};
  EXPECT_EQ(v["i"].asInt(), 7);
  EXPECT_DOUBLE_EQ(v["i"].asDouble(), 7.0);
  EXPECT_EQ(v["d"].asInt(), 2);
  EXPECT_EQ(v["s"].asString(), "文本");
  EXPECT_EQ(v["l"].asList().size(), 2u);
  EXPECT_TRUE(v["l"].asList()[1].asBool());
  EXPECT_EQ(v["b"].asBytes().size(), 2u);
  EXPECT_TRUE(v["n"].isNull());
  EXPECT_TRUE(v["absent"].isNull());
  EXPECT_FALSE(v.has("absent"));
  EXPECT_EQ(v["s"].asInt(42), 42);
  EXPECT_EQ(v["i"].asString(), "");
  EXPECT_EQ(Value(int64_t{3}), Value(3));
  EXPECT_NE(Value(3), Value(3.0));
}

}  // namespace
