// A signed-in session against the stand-in service, with the conversation list loaded from
// it, fake message-view and call slots that record what the hub hands them, and a fake
// audio-player plugin that records every sound started.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/shell_slots.h"
#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/channels/audio_player.h"
#include "core/channels/platform_channel.h"
#include "core/config/settings.h"
#include "core/proto/conversation.pb.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "engine/method_channel.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "features/me/message_notice.h"
#include "tests/support/loop.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_service.h"

namespace pushtest {

// Builds the surroundings in which pushed messages can be followed from the bus to their effects.
// A test serves and loads rows, builds a push with one of the helpers and passes it to fire; the
// code under test then changes the list, calls the slots or starts a sound, and the fixture's
// vectors record the calls. Settings, session, current user, slots and platform messenger are
// process-wide, so SetUp installs them before a test loads the list and TearDown takes the
// session, slots and messenger away again. The helpers run the loop themselves, so results can be
// checked as soon as they return.
inline constexpr char kMe[] = "u-me";
inline constexpr char kMyNickname[] = "我自己";

// A text from 安妮 in group g-1 with the given sequence (msgId "m" + sequence).
inline standin::pushes::PushedMessage groupPush(std::int64_t sequence) {
  standin::pushes::PushedMessage m;
  m.msgId = "m" + std::to_string(sequence);
  m.sender.id = "u-ann";
  m.sender.nickname = "安妮";
  // In a group the receiver is the group itself, so both ids are the same.
  m.recvId = "g-1";
  m.chatId = "g-1";
  m.chatType = proto::CT_GROUP;
  m.text = "新消息 " + std::to_string(sequence);
  m.sequence = sequence;
  return m;
}

inline proto::ConversationListResponseConversationItem listed(const std::string& chatId,
                                                              proto::ChatType type,
                                                              const std::string& name,
                                                              int unread = 0, int noNotify = 0) {
  proto::ConversationListResponseConversationItem item;
  item.set_chatid(chatId);
  item.set_chattype(type);
  item.set_conversationname(name);
  // Every served row starts with this same preview, so a test can tell a changed one from the
  // original.
  item.set_conversationcontent("旧消息");
  item.set_unreadcount(unread);
  item.set_nonotify(noNotify);
  return item;
}

// What the fake message view was handed.
struct AddedMessage {
  // These are copies, because the slot receives its chat id and item by reference and the test
  // reads them after the call has returned.
  std::string chatId;
  core::MessageItem item;
  proto::SenderType senderType;
  proto::ChatType chatType;
};

class PushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core::Settings s = core::settings();
    s.chatApiBase = service_.baseUrl();
    core::setSettings(s);
    // The client has to take up the new base address before the first request, or the list would
    // not be asked from the local service.
    core::ApiClient::instance().reloadBases();
    core::saveSessionToken("push-token");
    core::currentUser.Clear();
    core::currentUser.set_userid(kMe);
    core::currentUser.set_nickname(kMyNickname);
    service_.onJson("POST", "v1/conversation/dismiss-notification", nullptr);
    installAudioPlugin();
    installSlots();
    // The bus carries plain strings for several purposes, so the handler counts only the standby
    // text.
    standbySub_ = core::eventBus().on<std::string>([this](const std::string& text) {
      if (text == core::kMessageListStandby) ++standbyEvents_;
    });
  }

  void TearDown() override {
    // The handler captures the fixture, so it must be gone before the fixture is.
    standbySub_.reset();
    container_.reset();  // the list and its hub go before the slots they call
    // Work still queued when the container goes is run here, while the recording slots are in
    // place.
    testsupport::drainLoop();
    // The slots capture the fixture too; empty ones keep later code from calling into a destroyed
    // test.
    conversations::chatSlots() = conversations::ChatSlots{};
    app::shellSlots().handleCallInvite = {};
    core::sessionToken.clear();
    // Raised together with clearing the token, so a generation noted during this test no longer
    // equals the current one.
    ++core::sessionGeneration;
    core::currentUser.Clear();
    audioChannel_.reset();
    core::setPlatformMessenger(nullptr);
  }

  // The list request answers these rows.
  void serveRows(const std::vector<proto::ConversationListResponseConversationItem>& rows) {
    proto::ConversationListResponse answer;
    for (const auto& r : rows) *answer.add_conversations() = r;
    // Each answer gets a new hash, h1, then h2 and so on, so two lists never share one, even with
    // equal rows.
    answer.set_hash("h" + std::to_string(++listVersion_));
    service_.onBytes("POST", "v1/conversation/list", answer.SerializeAsString());
  }

  // Waits for the reload to finish, so the rows can be looked up on return.
  void loadRows(const std::vector<proto::ConversationListResponseConversationItem>& rows) {
    serveRows(rows);
    core::blockOn(list().reloadConversations());
  }

  conversations::ConversationListNotifier& list() {
    return *container_->get(conversations::conversationListProvider);
  }
  conversations::ConversationRow row(const std::string& chatId) { return list().findRow(chatId); }
  std::vector<std::string> order() {
    std::vector<std::string> ids;
    for (const auto& r : list().state()) ids.push_back(r->chatId);
    return ids;
  }
  // The chat must have been loaded first, since the row is found by id and handed to openChat.
  void open(const std::string& chatId) {
    container_->get(conversations::currentChatProvider)->openChat(row(chatId));
  }

  void noticeAllOn() {
    container_->get(me::messageNoticeProvider)->saveMessageNotice({true, true, true});
  }

  // Fires the frame's record on the bus as the dispatcher does, and lets it arrive.
  void fire(const standin::pushes::PushedMessage& message) {
    // The message passes through its serialized form, so the bus gets a record parsed from bytes,
    // not one assembled by hand.
    proto::WSMessage frame;
    frame.ParseFromString(standin::pushes::messageFrame(message));
    core::fireEvent(std::move(frame));
    testsupport::drainLoop();
  }

  // Ends the playing sound as the plugin reports it.
  void finishSound() {
    // Leaves this helper before back() is used on an empty vector, which would be undefined. The
    // calling test continues, but is marked as failed.
    ASSERT_FALSE(plays_.empty());
    // Both ids are copied from the latest play call, so the completion refers to the sound started
    // last and not to an earlier one.
    engine::ValueMap event{{core::audio::kPlayerIdKey, plays_.back()[core::audio::kPlayerIdKey]},
                           {core::audio::kPlaybackKey, plays_.back()[core::audio::kPlaybackKey]},
                           {core::audio::kStateKey, std::string(core::audio::kStateCompleted)}};
    messenger_->invoke(engine::Side::Platform, core::kAudioPlayerChannel,
                       engine::MethodCall{core::audio::kOnState, std::move(event)}, {});
    testsupport::drainLoop();
  }

  // Counts from the start of the test, so a check on a single step needs the number from before
  // it.
  int dismissRequests() const {
    return static_cast<int>(service_.requestsTo("v1/conversation/dismiss-notification").size());
  }
  // The requests made by loadRows are included.
  int listRequests() const {
    return static_cast<int>(service_.requestsTo("v1/conversation/list").size());
  }

  // Declared before the container and so destroyed after it, even if TearDown has not reset the
  // container.
  standin::StandinService service_;
  // Held by pointer so that TearDown can destroy it ahead of the other members.
  std::unique_ptr<core::Container> container_ = std::make_unique<core::Container>();
  std::shared_ptr<engine::Messenger> messenger_ = engine::Messenger::create();
  std::unique_ptr<engine::MethodChannel> audioChannel_;
  std::vector<engine::Value> plays_;  // arguments of every "play" call

  std::vector<AddedMessage> added_;
  std::vector<std::string> recalls_;  // chatId/msgId/time
  std::vector<core::MessageEdit> edits_;
  std::vector<std::string> removed_;    // chatId/msgId
  std::vector<std::string> chunks_;     // chatId/msgId/text
  std::vector<std::string> banners_;    // typ of each LiveMessage
  std::vector<std::string> infoNames_;  // chatId/name
  std::vector<std::string> infoAvatars_;
  std::vector<app::CallInvite> invites_;
  // The chat information each chat reports; absent: not loaded (empty name, noNotify 0).
  std::map<std::string, conversations::ChatInfoFacts> infos_;
  std::vector<std::string> infoLoads_;
  bool failUserInfo_ = false;
  int standbyEvents_ = 0;
  int listVersion_ = 0;

 private:
  void installAudioPlugin() {
    // The code under test and the fake plugin share this messenger; the fixture's channel takes
    // the platform side and so receives the calls.
    core::setPlatformMessenger(messenger_);
    audioChannel_ = std::make_unique<engine::MethodChannel>(messenger_, core::kAudioPlayerChannel,
                                                            engine::Side::Platform);
    audioChannel_->setMethodCallHandler(
        [this](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
          // Other methods are answered with success but not recorded, so the size of plays_ is the
          // number of sounds started.
          if (call.method == core::audio::kPlay) plays_.push_back(call.arguments);
          r->success();
        });
  }

  // The co_return makes this a coroutine, so the exception is raised inside the task and not in
  // the slot that creates it. Being static with a by-value flag, it does not depend on the fixture
  // while it runs.
  static core::Task<void> userInfoLoad(bool fail) {
    if (fail) throw std::runtime_error("user information unavailable");
    co_return;
  }

  // Each slot stores what it is given, mostly as one joined string such as chatId/msgId, so a test
  // can compare a whole call at once.
  void installSlots() {
    auto& slots = conversations::chatSlots();
    slots.addMessage = [this](core::Container&, const std::string& chatId,
                              const core::MessageItem& item, proto::SenderType senderType,
                              proto::ChatType chatType) {
      added_.push_back({chatId, item, senderType, chatType});
    };
    slots.applyRecall = [this](core::Container&, const std::string& chatId,
                               const std::string& msgId, std::int64_t time) {
      recalls_.push_back(chatId + "/" + msgId + "/" + std::to_string(time));
    };
    slots.applyEdit = [this](core::Container&, const core::MessageEdit& e) { edits_.push_back(e); };
    slots.removeMessage = [this](core::Container&, const std::string& chatId,
                                 const std::string& msgId) {
      removed_.push_back(chatId + "/" + msgId);
    };
    slots.applyStreamChunk = [this](core::Container&, const std::string& chatId,
                                    const std::string& msgId, const std::string& text) {
      chunks_.push_back(chatId + "/" + msgId + "/" + text);
    };
    slots.chatInfo = [this](core::Container&, const std::string& chatId) {
      auto it = infos_.find(chatId);
      return it == infos_.end() ? conversations::ChatInfoFacts{} : it->second;
    };
    slots.loadChatInfo = [this](core::Container&, const std::string& chatId, proto::ChatType type) {
      // Recorded before the outcome is known, so a failing load is listed too.
      infoLoads_.push_back(chatId);
      // Only direct chats can fail; loads for groups and bots succeed even with the flag set.
      return userInfoLoad(type == proto::CT_P2P && failUserInfo_);
    };
    slots.setChatInfoName = [this](core::Container&, const std::string& chatId,
                                   const std::string& name) {
      infoNames_.push_back(chatId + "/" + name);
    };
    slots.setChatInfoAvatar = [this](core::Container&, const std::string& chatId,
                                     const std::string& url) {
      infoAvatars_.push_back(chatId + "/" + url);
    };
    slots.dismissCallBanner = [this](core::Container&, const core::LiveMessage& live) {
      banners_.push_back(live.typ());
    };
    app::shellSlots().handleCallInvite = [this](const app::CallInvite& invite) {
      invites_.push_back(invite);
    };
  }

  core::Subscription standbySub_;
};

// A message from `senderId` in a chat; p2p and bot messages name the user as receiver.
inline standin::pushes::PushedMessage message(const std::string& msgId, const std::string& chatId,
                                              proto::ChatType type, const std::string& senderId,
                                              const std::string& nickname,
                                              const std::string& text = "你好",
                                              std::int64_t sequence = 1) {
  standin::pushes::PushedMessage m;
  m.msgId = msgId;
  m.sender.id = senderId;
  m.sender.nickname = nickname;
  // The sender's type follows the chat type, so a sender in a group counts as a user unless the
  // test changes it afterwards.
  m.sender.type = type == proto::CT_BOT ? proto::SENDER_TYPE_BOT : proto::SENDER_TYPE_USER;
  m.chatId = chatId;
  m.recvId = type == proto::CT_GROUP ? chatId : kMe;
  m.chatType = type;
  m.text = text;
  m.sequence = sequence;
  // A fixed time keeps results that depend on it the same on every run.
  m.sendTime = 1700000000;
  return m;
}

}  // namespace pushtest
