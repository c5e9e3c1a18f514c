// The runtime used the way a feature uses it: a chat's information page starts a
// request, awaits it, publishes its state; logout on the event bus resets the session's
// holders, which cancels what they still wait for.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/async/completer.h"
#include "core/async/race.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/state/container.h"
#include "core/state/notifier.h"
#include "tests/support/loop.h"

namespace {

// Stands in for the HTTP API: each request waits until the test answers it.
class FakeChatApi {
 public:
  core::Task<std::string> chatInfo(std::string chatId, core::CancelToken token) {
    core::Completer<std::string> reply;
    requests_.push_back({chatId, reply, token});
    return core::withCancel(reply.task(), token);
  }
  void answer(const std::string& chatId, std::string body) {
    for (auto& r : requests_) {
      if (r.chatId == chatId) r.reply.complete(body);
    }
  }
  int requestCount(const std::string& chatId) const {
    int n = 0;
    for (const auto& r : requests_) n += r.chatId == chatId ? 1 : 0;
    return n;
  }
  std::string cancelReason(const std::string& chatId) const {
    for (const auto& r : requests_) {
      if (r.chatId == chatId && r.token.isCancelled()) return r.token.reason();
    }
    return {};
  }

 private:
  struct Request {
    std::string chatId;
    core::Completer<std::string> reply;
    core::CancelToken token;
  };
  std::vector<Request> requests_;
};

FakeChatApi* gApi = nullptr;

struct ChatInfoState {
  bool loading = true;
  std::string name{};
};

class ChatInfoNotifier : public core::Notifier<ChatInfoState> {
 public:
  explicit ChatInfoNotifier(std::string chatId)
      : Notifier(ChatInfoState{}, "chat info disposed"), chatId_(std::move(chatId)) {
    spawn(load());
  }

 private:
  core::Task<void> load() {
    // 1. Ask the server for the chat's information.
    std::string body = co_await gApi->chatInfo(chatId_, token());
    // 2. An empty answer is a failed request: keep what is shown.
    if (body.empty()) co_return;
    // 3. Publish the new record.
    setState({.loading = false, .name = body});
  }

  std::string chatId_;
};

const core::FamilyProvider<ChatInfoNotifier> chatInfoProvider{
    "chatInfoProvider", [](core::Container&, const std::string& chatId) {
      return core::makeHolder<ChatInfoNotifier>(chatId);
    }};
const auto currentChatIdProvider = core::stateProvider("currentChatIdProvider", std::string());

// The part of the home shell that reacts to logout.
class HomeShell {
 public:
  explicit HomeShell(core::Container& container) : container_(container) {
    logout_ = core::eventBus().on<core::AppEvent>([this](const core::AppEvent& e) {
      if (e.type == core::AppEvent::kLogout) resetSessionProviders();
    });
  }

 private:
  void resetSessionProviders() {
    container_.discard({chatInfoProvider.name(), currentChatIdProvider.name()});
  }

  core::Container& container_;
  core::Subscription logout_;
};

// What a view shows: it only listens and draws.
struct ChatInfoView {
  std::vector<std::string> shown;
  core::Subscription sub;
  void watch(core::Notifier<ChatInfoState>& info) {
    sub = info.listen([this](const ChatInfoState& s) { shown.push_back(s.name); });
  }
};

TEST(RuntimeExampleTest, RequestAwaitPublishAndSessionReset) {
  FakeChatApi api;
  gApi = &api;
  core::Container container;
  HomeShell shell(container);

  // Opening a chat: write the holder, and the page's notifier starts its request.
  container.get(currentChatIdProvider)->set("g1");
  auto info = container.get(chatInfoProvider, "g1");
  EXPECT_TRUE(info->state().loading);
  ChatInfoView view;
  view.watch(*info);

  api.answer("g1", "读书会");
  testsupport::drainLoop();
  EXPECT_FALSE(info->state().loading);
  EXPECT_EQ(view.shown, std::vector<std::string>{"读书会"});

  // A second chat is loading when the session ends.
  auto other = container.get(chatInfoProvider, "g2");
  core::fireEvent(core::AppEvent{core::AppEvent::kLogout});
  EXPECT_FALSE(other->disposed()) << "bus delivery waits for a later loop turn";
  testsupport::drainLoop();

  EXPECT_TRUE(other->disposed());
  EXPECT_EQ(api.cancelReason("g2"), "chat info disposed");
  api.answer("g2", "too late");
  testsupport::drainLoop();
  EXPECT_TRUE(other->state().loading) << "a disposed notifier publishes nothing";

  // The next use starts from the initial state, with a request of its own.
  EXPECT_EQ(container.get(currentChatIdProvider)->get(), "");
  auto fresh = container.get(chatInfoProvider, "g2");
  EXPECT_NE(fresh, other);
  EXPECT_TRUE(fresh->state().loading);
  EXPECT_EQ(api.requestCount("g2"), 2);
  gApi = nullptr;
}

}  // namespace
