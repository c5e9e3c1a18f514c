// Message lists against the stand-in's list endpoints, with a signed-in session, a known
// device id, the manual clock for the page's waits and a fake chat list scroll controller.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/nav/nav_state.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/config/settings.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/chat_scroll.h"
#include "features/chat/message_list.h"
#include "features/conversations/current_chat.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_service.h"

namespace pagingtest {

// Tests compare this value with the device-id header of the recorded requests.
inline constexpr char kDeviceId[] = "device-h17";

// Records what it is told to do and moves nothing. A jump or an animation leaves offsetValue and
// extent as they are, so a test sets both itself to describe where the view stands.
class FakeScroll : public chat::ChatScrollController {
 public:
  struct Animation {
    double offset = -1;  // or the row index for animateToIndex
    std::chrono::milliseconds duration{0};
    bool byIndex = false;
  };

  bool hasPosition() const override { return attached; }
  double offset() const override { return offsetValue; }
  double maxScrollExtent() const override { return extent; }
  void jumpTo(double to) override { jumps.push_back(to); }
  void animateTo(double to, std::chrono::milliseconds d, chat::ScrollCurve c) override {
    // The animation and its curve are pushed together in both animate methods, so animations[i]
    // and curves[i] belong to the same call.
    animations.push_back({to, d, false});
    curves.push_back(c);
  }
  // Row indexes share the jumps list with pixel offsets and carry no flag, unlike animations,
  // where byIndex tells the two apart.
  void jumpToIndex(std::size_t index) override { jumps.push_back(static_cast<double>(index)); }
  void animateToIndex(std::size_t index, std::chrono::milliseconds d,
                      chat::ScrollCurve c) override {
    animations.push_back({static_cast<double>(index), d, true});
    curves.push_back(c);
  }
  void afterNextFrame(std::function<void()> fn) override {
    frameCallbacks.push_back(std::move(fn));
  }
  void standBy() override { ++standbys; }

  void runFrame() {
    // The callbacks are moved out first, so one that registers another during the run adds it for
    // the next frame and does not disturb this loop. The clear() is needed because a moved-from
    // vector has no guaranteed content.
    auto callbacks = std::move(frameCallbacks);
    frameCallbacks.clear();
    for (auto& fn : callbacks) fn();
  }

  bool attached = true;
  double offsetValue = 0;
  // The default lets the list scroll; tests set 0 for a list that fits its view.
  double extent = 3000;
  std::vector<double> jumps;
  std::vector<Animation> animations;
  std::vector<chat::ScrollCurve> curves;
  std::vector<std::function<void()>> frameCallbacks;
  int standbys = 0;
};

class PagingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<standin::StandinService>();
    testsupport::useStandinApi(*service_);
    core::saveSessionToken("token-a");
    core::deviceIdValue() = kDeviceId;
    server_ = std::make_unique<standin::MessagesStandin>(*service_);
    // The sink captures this fixture, so the former one is kept and put back in TearDown;
    // otherwise a later log line would write into a destroyed object.
    previousSink_ = core::setAppLogSink([this](std::string_view line) { log_.emplace_back(line); });
    container_ = std::make_unique<core::Container>();
  }

  void TearDown() override {
    container_.reset();
    core::setAppLogSink(previousSink_);
    core::deviceIdValue().clear();
    testsupport::drainLoop();
  }

  // The provider is keyed by chat id, so each chat has its own list; the default is the chat most
  // tests open.
  std::shared_ptr<chat::MessageListNotifier> list(const std::string& chatId = "g1") {
    return container_->get(chat::messageListProvider, chatId);
  }
  std::shared_ptr<FakeScroll> attachScroll() {
    auto scroll = std::make_shared<FakeScroll>();
    container_->get(chat::chatScrollControllerProvider)->set(scroll);
    return scroll;
  }
  // Sets just the id and the type of the conversation row; its other fields keep their defaults.
  void openChat(const std::string& chatId, proto::ChatType type) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = type;
    container_->get(conversations::currentChatProvider)->setState(row);
  }
  // The mark is the id of the chat that shows a located window, and an empty string means no mark.
  std::string marker() { return container_->get(app::currentChatIdProvider)->get(); }
  void setMarker(const std::string& chatId) {
    container_->get(app::currentChatIdProvider)->set(chatId);
  }
  // Loads the newest page from the server into the list and waits for it.
  void loadNewest(const std::string& chatId, proto::ChatType type) {
    // Sequence 0 asks for the newest page and not for a position in the history.
    core::blockOn(list(chatId)->fetchMessagesBySequence(type, chatId, 0));
  }
  // A local message the send path marked failed.
  void addFailedLocal(chat::MessageListNotifier& l, const std::string& msgId) {
    core::MessageItem m;
    m.msgId = msgId;
    m.position = "right";
    m.contentType = proto::CONTENT_TYPE_TEXT;
    m.content.set_text("没发出去的话");
    l.addMessage(m);
    // The stored item is copied, changed and handed back through replaceMessage, so the list takes
    // the failure as it would any other update.
    core::MessageItem failed = *l.findMessage(msgId);
    failed.sendStatus = core::MessageSendStatus::fail;
    failed.failInfo = core::SendFailInfo{};
    l.replaceMessage(failed);
  }
  // Keeps the list's order, newest first, so two results can be compared to show that nothing was
  // added, dropped or moved.
  static std::vector<std::string> ids(const chat::MessageList& messages) {
    std::vector<std::string> out;
    for (const auto& m : messages) out.push_back(m->msgId);
    return out;
  }

  // Declared first and so destroyed last: the manual clock outlasts the other members, whose waits
  // may depend on it.
  core::ScopedManualClock clock_;
  std::unique_ptr<standin::StandinService> service_;
  // Built on *service_, so it must stay declared after it; members are destroyed in reverse order.
  std::unique_ptr<standin::MessagesStandin> server_;
  std::unique_ptr<core::Container> container_;
  std::vector<std::string> log_;
  core::LogSink previousSink_;
};

}  // namespace pagingtest
