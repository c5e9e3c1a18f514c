// A home frame (or the whole root view) on a container of its own, with the stand-in
// service answering the request count and a connection state the test sets.
#pragma once

#include <memory>
#include <string>

#include "app/home/connection_state.h"
#include "app/home/home_frame.h"
#include "app/neighbours/friend_requests.h"
#include "core/proto/conversation.pb.h"
#include "core/state/container.h"
#include "core/state/state_holder.h"
#include "tests/app/app_test_env.h"

namespace apptest {

class HomeTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    auto prefs = openDefaultPreferences();
    prefs->clear();
    container_ = std::make_unique<core::Container>();
    connection_ = core::makeHolder<core::StateHolder<std::string>>(std::string());
    app::setConnectionStateSource([this](app::ConnectionStateListener listener) {
      auto sub = connection_->listen(listener);
      listener(connection_->get());
      return sub;
    });
    answerRequestCount(0);
  }

  void TearDown() override {
    frame_.reset();
    app::setConnectionStateSource({});
    container_.reset();
    AppTest::TearDown();
  }

  // The friend-request list answers with this many requests to handle.
  void answerRequestCount(std::int64_t n) {
    proto::FriendRequestListResponse answer;
    answer.mutable_header()->set_code(proto::CS_SUCCESS);
    answer.set_nothandletotal(n);
    service_->onBytes("POST", "v1/friend/request-list", answer.SerializeAsString());
  }

  std::size_t requestListCalls() const {
    return service_->requestsTo("v1/friend/request-list").size();
  }

  // A frame whose start-up refresh has been answered with `count` (answerRequestCount).
  app::HomeFrame& startFrame(std::int64_t count = 0) {
    const std::size_t before = requestListCalls();
    frame_ = std::make_unique<app::HomeFrame>(*container_);
    auto notifier = container_->get(app::friendRequestCountProvider);
    EXPECT_TRUE(testsupport::runLoopUntil(
        [&] { return requestListCalls() > before && notifier->state() == count; }));
    testsupport::drainLoop();
    return *frame_;
  }

  std::unique_ptr<core::Container> container_;
  std::shared_ptr<core::StateHolder<std::string>> connection_;
  std::unique_ptr<app::HomeFrame> frame_;
};

}  // namespace apptest
