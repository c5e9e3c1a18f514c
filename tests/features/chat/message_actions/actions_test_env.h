// The message actions' world: the stand-in's histories, actions and conversation list, a
// signed-in session with a device id, an open one-to-one chat whose list holds the
// stand-in's history, a shown window for the questions, the toast overlay, a stand-in CDN
// with a fresh image cache, and a recorder in the recall answer slots.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async/launch.h"
#include "features/chat/message_actions.h"
#include "features/chat/message_list.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "tests/features/chat/chat_info/chat_info_test_env.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_message_actions.h"
#include "tests/support/standin_messages.h"
#include "tests/ui/images/image_env.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/images/cached_image.h"

namespace actionstest {

inline constexpr char kPeer[] = "u-peer";
inline constexpr char kPeerName[] = "王五";

// One call of a recall answer slot. Both slots append to the same list, so `batch` is what tells
// them apart.
struct RecordedRecall {
  bool batch = false;
  chat::RecallRequest request;
  proto::common::ThinResponse answer;
};

class ActionsTest : public chattest::ChatServiceTest {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    ChatServiceTest::SetUp();
    uitest::initGtkmm();
    images_ = std::make_unique<uitest::ImageEnv>();
    histories_ = std::make_unique<standin::MessagesStandin>(*service_);
    // Takes the histories, so they are built first; TearDown drops the two in the opposite order.
    actions_ = std::make_unique<standin::MessageActionsStandin>(*service_, *histories_);
    conversations_ = std::make_unique<standin::ConversationsStandin>(
        *service_, std::vector<standin::ConversationEntry>{
                       standin::conversationEntry(kPeer, proto::CT_P2P, kPeerName, "早上好")});
    auto& slots = chat::recallAnswerSlots();
    slots.applyRecallResult = recorder(false);
    slots.applyBatchRecallResult = recorder(true);
    window_ = std::make_unique<uitest::TestWindow>(800, 600);
    // A managed widget belongs to its container: content_ only borrows the box and must not be
    // used once window_ is reset.
    content_ = Gtk::make_managed<Gtk::Box>();
    window_->setContent(*content_);
  }

  void TearDown() override {
    // GoogleTest runs TearDown after a skipped SetUp too. content_ is still null then, so the
    // display is asked for again here.
    if (!testsupport::haveDisplay()) return;
    // Dialogs are found through content_, so they are popped, and the loop settled, while the
    // window still exists.
    for (auto& d : ui::openDialogs(*content_)) d->pop();
    uitest::settle();
    window_.reset();
    // The handlers hold `this`; emptying the slots keeps a later recall answer from calling into a
    // destroyed fixture.
    chat::recallAnswerSlots() = {};
    ChatServiceTest::TearDown();
    actions_.reset();
    histories_.reset();
    conversations_.reset();
    images_.reset();
  }

  // Makes the handler for one slot. Request and answer are copied into recalls_, so a test can
  // check them long after the call has returned.
  chat::RecallAnswerSlots::Handler recorder(bool batch) {
    return [this, batch](core::Container&, const chat::RecallRequest& request,
                         const proto::common::ThinResponse& answer) {
      recalls_.push_back({batch, request, answer});
    };
  }

  // The chat of kPeer opened, its conversation row loaded, its list showing `history`.
  conversations::ConversationRow openPeerChat(std::vector<proto::MsgListResponseMsgItem> history) {
    histories_->setHistory(kPeer, history);
    auto list = conversationList();
    list->refreshConversations();
    // ASSERT_ cannot be used in a function that returns a value, so a timeout is recorded as a
    // failure and the remaining steps still run.
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return list->findRow(kPeer) != nullptr; }));
    conversations::ConversationRow row = list->findRow(kPeer);
    container_->get(conversations::currentChatProvider)->setState(row);
    std::vector<core::MessageItem> page;
    // The page is filled from the back of `history`: messages given as 1, 2, 3 go in as 3, 2, 1.
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
      page.push_back(core::MessageItem::fromListItem(*it));
    }
    messages()->applySequencePage(0, std::move(page), static_cast<std::int64_t>(history.size()));
    return row;
  }

  // A text message on the user's own side of the chat, which takes both the sender "u-me" and the
  // position "right".
  static proto::MsgListResponseMsgItem own(const std::string& msgId, std::int64_t sequence,
                                           const std::string& text) {
    proto::MsgListResponseMsgItem m = standin::messageEntry(msgId, sequence, text, "u-me");
    m.set_position("right");
    m.set_contenttype(proto::CONTENT_TYPE_TEXT);
    return m;
  }

  std::shared_ptr<conversations::ConversationListNotifier> conversationList() {
    return container_->get(conversations::conversationListProvider);
  }
  std::shared_ptr<chat::MessageListNotifier> messages() {
    return container_->get(chat::messageListProvider, std::string(kPeer));
  }
  // The message as the client's list holds it; histories_ has the service's side of the same
  // message.
  chat::MessageRef shown(const std::string& msgId) { return messages()->findMessage(msgId); }

  // The question on top, or null.
  std::shared_ptr<ui::DialogRoute> question() {
    // A dialog opened by work still queued in the loop counts as well, hence the settling before
    // the look.
    uitest::settle();
    auto open = ui::openDialogs(*content_);
    return open.empty() ? nullptr : open.back();
  }
  // False when another question is on top and also when there is none.
  bool asks(const std::string& text) {
    auto q = question();
    return q && uitest::findLabel(*q->content(), text) != nullptr;
  }
  // A failed ASSERT_ leaves only this helper and the test body goes on, so a test should also
  // check what the answer brought about.
  void answer(const std::string& label) {
    auto q = question();
    ASSERT_NE(q, nullptr) << "no question to answer with " << label;
    auto* button = dynamic_cast<Gtk::Button*>(uitest::findButton(*q->content(), label));
    ASSERT_NE(button, nullptr) << label;
    button->clicked();
    uitest::settle();
  }

  // A picture of the CDN shown by a fresh view at 120 x 120; true once it is on screen.
  bool showPicture(const std::string& url) {
    ui::CachedImageOptions o;
    o.url = url;
    o.width = 60;
    o.height = 60;
    // Laid out at 60 by 60 but decoded at 120 by 120, two pixels for each unit of layout.
    o.decodeWidth = o.decodeHeight = 120;
    auto* view = Gtk::make_managed<ui::CachedNetworkImage>(o);
    content_->pack_start(*view, Gtk::PACK_SHRINK);
    view->show_all();
    // Waits for `shown` alone: a picture that stays failed gives false only when the wait runs
    // out.
    const bool shown = testsupport::runLoopUntil(
        [&] { return view->phase() == ui::CachedNetworkImage::Phase::shown; });
    content_->remove(*view);
    delete view;
    return shown;
  }

  // True for a task that ended in failure too; the caller learns which it was from get() or
  // failed().
  template <class T>
  static bool finished(core::LaunchedTask<T>& run) {
    return testsupport::runLoopUntil([&] { return run.done(); });
  }

  std::unique_ptr<uitest::ImageEnv> images_;
  std::unique_ptr<standin::MessagesStandin> histories_;
  std::unique_ptr<standin::MessageActionsStandin> actions_;
  std::unique_ptr<standin::ConversationsStandin> conversations_;
  std::unique_ptr<uitest::TestWindow> window_;
  Gtk::Box* content_ = nullptr;
  std::vector<RecordedRecall> recalls_;
};

}  // namespace actionstest
