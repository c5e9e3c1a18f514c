// The captcha dialog against the stand-in: each kind's action reaches the service as the
// answer fields, failures and their limit, closing, loading errors and the bare client.
#include <gtest/gtest.h>

#include "core/async/completer.h"
#include "core/async/launch.h"
#include "features/account/code_buttons.h"
#include "features/account/views/captcha_views.h"
#include "tests/features/account/captcha/captcha_test_env.h"
#include "tests/ui/support/freed_watch.h"

namespace {

using account::CaptchaAnswer;
using captchatest::dragOn;
using standin::CaptchaKind;

constexpr const char* kPhone = "13800138000";
constexpr const char* kSmsPath = "v1/verification/get-verification-code";

// Both parameters are taken by value so that they live in the coroutine's frame across the wait.
// Only code 1 counts as success; a reply without a code reads as 0 and is a refusal. A body that
// isn't JSON throws out of the task.
core::Task<bool> sendSms(std::string phone, CaptchaAnswer answer) {
  auto request = account::requestSmsCode(std::move(phone), std::move(answer));
  const std::string body = co_await std::move(request);
  co_return nlohmann::json::parse(body).value("code", 0) == 1;
}

account::CaptchaVerify smsVerify() {
  return [](CaptchaAnswer a) { return sendSms(kPhone, std::move(a)); };
}

class CaptchaDialogTest : public captchatest::CaptchaEnv {
 protected:
  // Starts the dialog's coroutine and returns at once. The caller works the dialog while the
  // result is pending, and must keep the returned task to read it.
  core::LaunchedTask<bool> open(account::CaptchaVerify verify) {
    return core::launch(account::showCaptchaDialog(*page_, std::move(verify)));
  }

  // The dialog closed with true and the stand-in accepted the one answer it received.
  nlohmann::ordered_json expectAccepted(core::LaunchedTask<bool>& result) {
    EXPECT_TRUE(waitFor([&] { return result.done(); }));
    // `get()` is reached only when the task is done, so a timeout above fails the test without
    // reading a missing result.
    EXPECT_TRUE(result.done() && result.get());
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(standin::sentCodes().count(kPhone), 1u);
    auto bodies = bodiesTo(kSmsPath);
    EXPECT_EQ(bodies.size(), 1u);
    // With no request recorded there is no first element, so an empty value is returned after the
    // failed count.
    return bodies.empty() ? nlohmann::ordered_json() : bodies[0];
  }
};

TEST_F(CaptchaDialogTest, ClickTapsAreSentInMasterCoordinatesInOrder) {
  // A master twice the card's width: the picture is shown at half size.
  startService({.clickWidth = 600, .clickHeight = 360, .dotCount = 3});
  captcha_->setKind(CaptchaKind::click);
  auto result = open(smsVerify());
  auto* view = shownView<account::ClickCaptchaView>();
  ASSERT_NE(view, nullptr);
  // The coordinates below rest on this width: 600 picture pixels on 300 screen pixels is a factor
  // of 2.
  ASSERT_EQ(view->picture().get_allocated_width(), 300);
  const auto& target = captcha_->last().points;
  // A target at (400, 100) is tapped at (200, 50) and has to come back as (400, 100) in the body.
  for (const auto& [x, y] : target) uitest::clickAt(view->picture(), x / 2.0, y / 2.0);
  EXPECT_EQ(view->counterText(), "3/3");
  Gtk::Button& confirm = view->confirmButton();
  uitest::clickAt(confirm, confirm.get_allocated_width() / 2, confirm.get_allocated_height() / 2);

  const auto body = expectAccepted(result);
  // The request's own fields come first, then the answer's in their written order.
  EXPECT_EQ(keysOf(body),
            (std::vector<std::string>{"mobile", "platform", "captcha_type", "id", "points"}));
  EXPECT_EQ(body["mobile"], kPhone);
  EXPECT_EQ(body["platform"], "linux");
  EXPECT_EQ(body["captcha_type"], "click");
  EXPECT_EQ(body["id"], captcha_->last().id);
  ASSERT_EQ(body["points"].size(), target.size());
  // Compared index by index, since the points must arrive in the order they were tapped.
  for (std::size_t i = 0; i < target.size(); ++i) {
    EXPECT_EQ(body["points"][i]["x"], target[i].first) << i;
    EXPECT_EQ(body["points"][i]["y"], target[i].second) << i;
  }
}

TEST_F(CaptchaDialogTest, SlideReleaseSendsTheKnobOffset) {
  captcha_->setKind(CaptchaKind::slide);
  auto result = open(smsVerify());
  auto* view = shownView<account::SlideCaptchaView>();
  ASSERT_NE(view, nullptr);
  const int gap = captcha_->last().x;
  // Starts on the knob and drifts 3 down on the way. Only the horizontal distance counts, so x
  // must equal the gap wherever on the knob the press was.
  dragOn(view->track(), 25, 21, gap, 3);
  const auto body = expectAccepted(result);
  EXPECT_EQ(keysOf(body),
            (std::vector<std::string>{"mobile", "platform", "captcha_type", "id", "x"}));
  EXPECT_EQ(body["captcha_type"], "slide");
  EXPECT_EQ(body["x"], gap);
}

TEST_F(CaptchaDialogTest, DragReleaseSendsTheTilePosition) {
  captcha_->setKind(CaptchaKind::drag);
  auto result = open(smsVerify());
  auto* view = shownView<account::DragCaptchaView>();
  ASSERT_NE(view, nullptr);
  const auto& c = captcha_->last();
  EXPECT_EQ(view->tileX(), c.startX);
  EXPECT_EQ(view->tileY(), c.startY);
  // The press lands 20 inside the tile and the pointer moves by the difference between target and
  // start. From a start of 10 to a target of 150 it travels 140, and the tile must end at 150, not
  // at the pointer's 170.
  dragOn(view->picture(), c.startX + 20, c.startY + 20, c.x - c.startX, c.y - c.startY);
  const auto body = expectAccepted(result);
  EXPECT_EQ(keysOf(body),
            (std::vector<std::string>{"mobile", "platform", "captcha_type", "id", "x", "y"}));
  EXPECT_EQ(body["captcha_type"], "drag");
  EXPECT_EQ(body["x"], c.x);
  EXPECT_EQ(body["y"], c.y);
}

TEST_F(CaptchaDialogTest, RotateReleaseSendsTheAngle) {
  captcha_->setKind(CaptchaKind::rotate);
  auto result = open(smsVerify());
  auto* view = shownView<account::RotateCaptchaView>();
  ASSERT_NE(view, nullptr);
  const int want = captcha_->last().angle;
  // The knob travels 158 px for a full turn, so one pixel is about 2.28 degrees and not every
  // angle can be hit. For 90 degrees the distance is 39.5, rounded to 40.
  const double dx = std::round(want * 158.0 / 360.0);
  dragOn(view->track(), 21, 21, dx, 0, 5);
  const auto body = expectAccepted(result);
  EXPECT_EQ(keysOf(body),
            (std::vector<std::string>{"mobile", "platform", "captcha_type", "id", "angle"}));
  EXPECT_EQ(body["captcha_type"], "rotate");
  // Expects the angle of the whole-pixel distance, not `want` itself: 40 px gives 91.14, sent as
  // 91.
  EXPECT_EQ(body["angle"], account::roundHalfAway(dx / 158.0 * 360.0));
}

// A click captcha without characters: "确认" submits at once.
class FailureTest : public CaptchaDialogTest {
 protected:
  void SetUp() override {
    CaptchaDialogTest::SetUp();
    // The skip raised in the base's SetUp doesn't stop this one, so it must be checked before a
    // service is started.
    if (IsSkipped()) return;
    // Replaces the captcha object too, so the kind has to be set after this call.
    startService({.dotCount = 0});
    captcha_->setKind(CaptchaKind::click);
  }
  // Waits for the captcha to be ready, so it can be called straight after a failure while the next
  // one loads. A failed assertion only leaves this helper, not the test.
  void confirm() {
    auto* view = shownView<account::ClickCaptchaView>();
    ASSERT_NE(view, nullptr);
    Gtk::Button& b = view->confirmButton();
    ASSERT_TRUE(b.get_sensitive());
    uitest::clickAt(b, b.get_allocated_width() / 2, b.get_allocated_height() / 2);
  }
};

// Odd calls are refused and even ones throw, so five attempts cover both: 1, 3 and 5 return false,
// 2 and 4 throw. The counter is shared because the coroutine's frame and the test both hold it.
core::Task<bool> refuseOrThrow(std::shared_ptr<int> calls) {
  ++*calls;
  if (*calls % 2 == 0) throw std::runtime_error("send failed");
  co_return false;
}

TEST_F(FailureTest, FifthFailureClosesWithFalseAndErrorsCountAsFailures) {
  auto calls = std::make_shared<int>(0);
  auto result = open([calls](CaptchaAnswer) { return refuseOrThrow(calls); });
  std::string previousId;
  ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
  EXPECT_FALSE(dialog()->failureLine().is_visible()) << "nothing refused yet";
  for (int attempt = 1; attempt <= 4; ++attempt) {
    confirm();
    // Waiting for the exact count also proves that a thrown error adds one failure, the same as a
    // refusal.
    ASSERT_TRUE(waitFor([&] { return dialog() && dialog()->failures() == attempt; })) << attempt;
    EXPECT_TRUE(toasted("验证失败"));
    // The toast lies under the card: the dialog says it too, over the fresh captcha.
    EXPECT_TRUE(dialog()->failureLine().is_visible());
    EXPECT_EQ(dialog()->failureLine().get_text(), "验证失败，请重试");
    // Each failure brings a fresh captcha.
    ASSERT_NE(shownCaptcha(), nullptr);
    // `previousId` starts empty, so the first round only shows that there is an id. From the
    // second on, two captchas are really compared.
    EXPECT_NE(dialog()->data()->id, previousId);
    previousId = dialog()->data()->id;
    EXPECT_FALSE(result.done());
  }
  // Kept out of the loop because the fifth failure ends the dialog: there is no new captcha to
  // wait for, only the result.
  confirm();
  ASSERT_TRUE(waitFor([&] { return result.done(); }));
  EXPECT_FALSE(result.get());
  EXPECT_EQ(*calls, 5);
  EXPECT_EQ(dialog(), nullptr);
  // One captcha for opening and one after each of the first four failures.
  EXPECT_EQ(captcha_->issuedCount(), 5);  // no sixth captcha after the last failure
}

TEST_F(FailureTest, ClosingWhileVerifyingYieldsFalseAndIgnoresTheLateResult) {
  // Runs the same case for the close button and for a tap on the barrier around the card.
  for (const bool byBarrier : {false, true}) {
    overlay_->closeAll();
    // Both rounds share one captcha service, so the count is checked against this starting value.
    const int issued = captcha_->issuedCount();
    // Keeps the verification pending until the test completes it, which holds the dialog in its
    // submitting state for as long as needed.
    core::Completer<bool> verdict;
    int calls = 0;
    auto result = open([&](CaptchaAnswer) {
      ++calls;
      return verdict.task();
    });
    confirm();
    ASSERT_TRUE(waitFor([&] { return dialog() && dialog()->submitting(); }));
    EXPECT_FALSE(dialog()->refreshButton().get_sensitive());
    if (byBarrier) {
      // A point near the corner of the layer lies outside the centred card.
      uitest::clickAt(*ui::openDialogs(*page_).back()->layer(), 5, 5);
    } else {
      Gtk::Button& close = dialog()->closeButton();
      uitest::clickAt(close, close.get_allocated_width() / 2, close.get_allocated_height() / 2);
    }
    ASSERT_TRUE(waitFor([&] { return result.done(); }));
    // Closing decides the result at once, though the verdict is still open.
    EXPECT_FALSE(result.get());
    // A late refusal would count a failure and fetch a new captcha if it were not ignored.
    verdict.complete(false);
    testsupport::drainLoop();
    uitest::settle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dialog(), nullptr);
    // Only the captcha fetched on opening was issued.
    EXPECT_EQ(captcha_->issuedCount(), issued + 1) << byBarrier;
    EXPECT_FALSE(toasted("验证失败")) << byBarrier;
  }
}

TEST_F(FailureTest, ATapOutsideClosesWithFalse) {
  auto result = open(smsVerify());
  ASSERT_NE(shownCaptcha(), nullptr);
  auto routes = ui::openDialogs(*page_);
  ASSERT_FALSE(routes.empty());
  uitest::clickAt(*routes.back()->layer(), 5, 5);
  ASSERT_TRUE(waitFor([&] { return result.done(); }));
  EXPECT_FALSE(result.get());
  // Closing without an answer must not cause a code to be sent.
  EXPECT_TRUE(service_->requestsTo(kSmsPath).empty());
}

TEST_F(CaptchaDialogTest, TheCaptchaRequestCarriesNoSessionToken) {
  startService({.dotCount = 0});
  captcha_->setKind(CaptchaKind::click);
  auto result = open(smsVerify());
  auto* view = shownView<account::ClickCaptchaView>();
  ASSERT_NE(view, nullptr);
  // Emits the button's signal directly; where the pointer lands doesn't matter in this test.
  view->confirmButton().clicked();
  ASSERT_TRUE(waitFor([&] { return result.done(); }));
  const auto fetches = service_->requestsTo("v1/captcha/get");
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0].method, "POST");
  // The fixture has set a session token, so its absence here shows that the captcha client leaves
  // it out and not that there was none to send.
  EXPECT_EQ(fetches[0].headers.count("token"), 0u);
  EXPECT_EQ(fetches[0].body, "");
  // The code request goes through the API client, which does carry the session.
  const auto codes = service_->requestsTo(kSmsPath);
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_EQ(codes[0].header("token"), kToken);
}

TEST_F(CaptchaDialogTest, LoadFailureShowsTheReasonAndRetryLoadsAgain) {
  // Installed before the dialog opens, so that its first load is the one refused. The message in
  // the reply is what the dialog has to show.
  service_->onJson("POST", "v1/captcha/get", nullptr, 0, "请求过于频繁");
  auto result = open(smsVerify());
  ASSERT_TRUE(waitFor([&] { return dialog() && !dialog()->loading(); }));
  EXPECT_EQ(dialog()->loadError(), "请求过于频繁");
  EXPECT_NE(uitest::findLabel(*dialog(), "验证码加载失败:请求过于频繁"), nullptr);
  // Refreshing must stay possible after a failed load.
  EXPECT_TRUE(dialog()->refreshButton().get_sensitive());

  captcha_ = std::make_unique<standin::StandinCaptcha>(*service_);  // answers again
  captcha_->setKind(CaptchaKind::slide);
  auto* retry = uitest::findButton(*dialog(), "重试");
  ASSERT_NE(retry, nullptr);
  // The retry replaces the dialog's body from inside its own click; the old body goes.
  uitest::FreedWatch retryGone(*retry);
  uitest::clickAt(*retry, retry->get_allocated_width() / 2, retry->get_allocated_height() / 2);
  auto* view = shownView<account::SlideCaptchaView>();
  ASSERT_NE(view, nullptr);
  // A successful load has to clear the earlier error.
  EXPECT_EQ(dialog()->loadError(), std::nullopt);
  // Lets queued work run before the check, since a widget replaced during its own click may only
  // be freed later.
  testsupport::drainLoop();
  EXPECT_TRUE(retryGone.freed());

  // A failed refresh keeps the captcha on screen.
  service_->onBytes("POST", "v1/captcha/get", "not json", "text/plain");
  dialog()->refreshButton().clicked();
  ASSERT_TRUE(waitFor([&] { return dialog() && !dialog()->loading(); }));
  // The error is recorded even though the old captcha stays, so an error being set doesn't mean
  // that there is no view.
  EXPECT_TRUE(dialog()->loadError().has_value());
  EXPECT_NE(dynamic_cast<account::SlideCaptchaView*>(dialog()->view()), nullptr);
}

}  // namespace
