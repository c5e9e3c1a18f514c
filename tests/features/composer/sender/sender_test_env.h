// The sender against the stand-in service: its send endpoint, a conversation list with the
// chats the tests send to, a signed-in user with a known device id, the manual clock (the
// toasts stay up) and the toast overlay when there is a display.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/toast/toast_overlay.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/log/log.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "features/chat/chat_info.h"
#include "features/chat/message_list.h"
#include "features/composer/message_sender.h"
#include "features/composer/quoted_message.h"
#include "features/conversations/conversation_list.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_send.h"
#include "tests/support/standin_service.h"

namespace sendertest {

inline constexpr char kMe[] = "u-me";
inline constexpr char kMyName[] = "小明";
inline constexpr char kDeviceId[] = "device-h5";
inline constexpr char kOldPreview[] = "旧的消息";

// Fixture for tests that send through the real sender and watch the result from both ends: send_
// shows what reached the service, and list(), preview() and toastTexts() show what the user would
// see. Sending only queues the request, so a test has to run the loop, usually with waitRequests()
// or waitSettled(), before it looks at requests or answers.
class SenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<standin::StandinService>();
    startServices();
    core::saveSessionToken("token-send");
    // The current user is shared by the whole process; clearing it first keeps fields set by an
    // earlier test out of this one.
    core::currentUser.Clear();
    core::currentUser.set_userid(kMe);
    core::currentUser.set_nickname(kMyName);
    core::currentUser.set_avatarurl("https://img.example/me.png");
    core::currentUser.set_isvip(1);
    core::deviceIdValue() = kDeviceId;
    // The sink captures this and writes to log_, so TearDown() has to put the previous one back
    // before the fixture is destroyed.
    previousSink_ = core::setAppLogSink([this](std::string_view line) { log_.emplace_back(line); });
    if (testsupport::haveDisplay()) {
      Gtk::Main::init_gtkmm_internals();
      toasts_ = std::make_unique<app::ToastOverlay>();
    }
    container_ = std::make_unique<core::Container>();
    // Waits until the conversation rows are loaded. preview() looks them up, and without them it
    // would return an empty string instead of kOldPreview.
    core::blockOn(container_->get(conversations::conversationListProvider)->reloadConversations());
  }

  void TearDown() override {
    // Lets pending work finish while the container and the toasts it may touch still exist. The
    // second drain below runs what their destruction left in the loop; the services are members
    // and are still alive then.
    testsupport::drainLoop();
    container_.reset();
    toasts_.reset();
    core::setAppLogSink(previousSink_);
    core::deviceIdValue().clear();
    testsupport::drainLoop();
  }

  // The send endpoint and the conversation list on the current service.
  void startServices() {
    testsupport::useStandinApi(*service_);
    send_ = std::make_unique<standin::SendStandin>(*service_);
    send_->setPushBack(false);
    conversations_ = std::make_unique<standin::ConversationsStandin>(
        *service_, std::vector<standin::ConversationEntry>{
                       standin::conversationEntry("g1", proto::CT_GROUP, "群一", kOldPreview),
                       standin::conversationEntry("b1", proto::CT_BOT, "机器人", kOldPreview),
                       standin::conversationEntry("p1", proto::CT_P2P, "小红", kOldPreview)});
  }

  // A new object for each call, usually gone at the end of the statement, long before the answer
  // arrives. What has to last between calls is kept in the container.
  composer::MessageSender sender() { return composer::MessageSender(*container_); }
  std::shared_ptr<chat::MessageListNotifier> list(const std::string& chatId) {
    return container_->get(chat::messageListProvider, chatId);
  }
  chat::MessageRef item(const std::string& chatId, const std::string& msgId) {
    return list(chatId)->findMessage(msgId);
  }
  // The list is ordered newest first, so this is element 0, or null for an empty list.
  chat::MessageRef newest(const std::string& chatId) {
    const auto& messages = list(chatId)->messages();
    return messages.empty() ? nullptr : messages[0];
  }
  // Runs the loop until the message has a send status.
  bool waitSettled(const std::string& chatId, const std::string& msgId) {
    return testsupport::runLoopUntil([&] {
      // An item that was removed is looked up as null and never counts as settled, so this cannot
      // be used to wait for its answer.
      auto m = item(chatId, msgId);
      return m && m->sendStatus.has_value();
    });
  }
  // Counts all requests since SetUp(), so a test that sends again has to ask for the total. More
  // than count is accepted too.
  bool waitRequests(std::size_t count) {
    return testsupport::runLoopUntil([&] { return send_->requests().size() >= count; });
  }
  // The request that sent this text (requests on separate connections may arrive in any
  // order).
  proto::MsgSendRequest requestFor(const std::string& text) const {
    // Returns the first match, so messages in one test need different texts. Without a match the
    // test is marked as failed but goes on with an empty request.
    for (const auto& r : send_->requests()) {
      if (r.content().text() == text) return r;
    }
    ADD_FAILURE() << "no request for " << text;
    return {};
  }
  std::string preview(const std::string& chatId) {
    auto row = container_->get(conversations::conversationListProvider)->findRow(chatId);
    // A missing row and an empty preview both give "".
    return row ? row->conversationContent : "";
  }
  std::vector<std::string> toastTexts() const {
    return toasts_ ? toasts_->toastTexts() : std::vector<std::string>{};
  }
  void setChatInfo(const std::string& chatId, const std::string& msgTypeLimit, int myLevel,
                   const std::string& groupNickname = "") {
    auto notifier = container_->get(chat::chatInfoProvider, chatId);
    // Starts from the current state, so fields not named here keep their values. The group
    // nickname is overwritten each time, with "" when it is not passed.
    chat::ChatInfo info = notifier->state();
    info.msgTypeLimit = msgTypeLimit;
    info.myLevel = myLevel;
    info.myGroupNickname = groupNickname;
    chat::updateChatInfo(*notifier, info);
  }
  // Sends a plain text and returns the local echo's msgId.
  std::string sendText(const std::string& chatId, const std::string& text,
                       proto::ChatType type = proto::CT_GROUP) {
    sender().sendTextMessage(text, type, chatId, {}, {}, proto::CONTENT_TYPE_TEXT, {});
    // Works without running the loop because the echo is put at the front of the list during the
    // call. If the send was refused at once, this is the id of an older message, or "" when there
    // is none.
    auto top = newest(chatId);
    return top ? top->msgId : "";
  }

  core::ScopedManualClock clock_;
  // Members are destroyed in reverse order, so the service outlives send_ and conversations_,
  // which were built on it.
  std::unique_ptr<standin::StandinService> service_;
  std::unique_ptr<standin::SendStandin> send_;
  std::unique_ptr<standin::ConversationsStandin> conversations_;
  std::unique_ptr<app::ToastOverlay> toasts_;
  std::unique_ptr<core::Container> container_;
  std::vector<std::string> log_;
  core::LogSink previousSink_;
};

}  // namespace sendertest
