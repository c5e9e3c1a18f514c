// The chat information actions against the stand-in: the chat information records and their
// actions, the conversation list and pins (with a real chat.db), the object store for
// avatars, the address book, and a page in a shown window over the toast overlay.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/async/launch.h"
#include "core/config/media_config.h"
#include "core/proto/bot.pb.h"
#include "core/proto/group.pb.h"
#include "core/store/db_util.h"
#include "core/store/table_creator.h"
#include "features/chat/chat_info_action_slots.h"
#include "features/chat/chat_info_actions.h"
#include "features/chat/chat_info_panels.h"
#include "features/chat/message_list.h"
#include "features/chat/views/chat_info_page.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "features/conversations/sticky_list.h"
#include "features/files/object_store_region.h"
#include "tests/features/chat/chat_info/chat_info_test_env.h"
#include "tests/support/standin_chat_info_actions.h"
#include "tests/support/standin_contacts.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_object_store.h"
#include "tests/support/standin_pins.h"
#include "tests/ui/support/ui_test.h"
#include "ui/common/tap_area.h"
#include "ui/dialogs/dialog_host.h"

namespace infoactions {

inline constexpr char kGroup[] = "200001";
inline constexpr char kBot[] = "300007";
inline constexpr char kFriend[] = "100002";
inline constexpr char kOtherFriend[] = "100003";

class InfoActionsTest : public chattest::ChatServiceTest {
 protected:
  void SetUp() override {
    // GoogleTest calls TearDown() even after a skipped SetUp(), so TearDown() repeats this check;
    // without it, it would tear down a base that was never set up.
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    ChatServiceTest::SetUp();
    uitest::initGtkmm();
    core::Settings s = core::settings();
    // Uploaded avatars get addresses under this base, which the avatar test checks as the prefix
    // of the saved URL.
    s.imageCdnBase = service_->baseUrl() + "cdn/image/";
    store_ = std::make_unique<standin::StandinObjectStore>(*service_);
    store_->serveTokenEndpoints();
    store_->acceptAnyKey();
    s.objectStoreUploadHost = "";
    s.objectStoreRegionHost = store_->regionHost();
    core::setSettings(s);
    // Both resets come after setSettings(), so that the new hosts are the ones in force when a
    // test makes its first request.
    core::resetCdnBases();
    files::clearRegionCache();
    ASSERT_TRUE(core::blockOn(core::ensureTables(core::TableCreator(dir_.file("chat.db")))));
    core::blockOn(core::DBUtil::instance().openChatDb(dir_.file("chat.db")));

    actions_ = std::make_unique<standin::ChatInfoActionsStandin>(*service_, *info_);
    conversationsServer_ = std::make_unique<standin::ConversationsStandin>(*service_);
    pins_ = std::make_unique<standin::PinsStandin>(*service_, conversationsServer_.get());
    // Mute changes are written on into info_, so that a later load() of the chat returns the new
    // value.
    pins_->onNoNotify([this](const std::string& id, int v) { info_->setNoNotify(id, v); });
    contacts_ = std::make_unique<standin::ContactsStandin>(*service_);
    // The order matters: the deletion test removes the friend by position 1 and then expects the
    // group, at position 0, to open. loadList() waits for exactly these four rows.
    conversationsServer_->setConversations(
        {standin::conversationEntry(kGroup, proto::CT_GROUP, "栎桥产品讨论组", "大家好", 0),
         standin::conversationEntry(kFriend, proto::CT_P2P, "王芳", "明天见", 0),
         standin::conversationEntry(kBot, proto::CT_BOT, "智能助手", "你好", 0),
         standin::conversationEntry(kOtherFriend, proto::CT_P2P, "张伟", "收到", 0)});
    putRecords();

    auto& slots = conversations::chatSlots();
    slots = {};
    slots.setChatInfoNoNotify = &chat::setChatInfoNoNotify;
    slots.setChatInfoSticky = &chat::setChatInfoSticky;
    // Opening a chat only notes its id in opened_. The lambda holds this, so the slots must be
    // emptied before the fixture goes away.
    slots.loadChatContext = [this](core::Container&, const conversations::ConversationRow& row) {
      opened_.push_back(row->chatId);
    };
    chat::installChatInfoActions();
    window_ = std::make_unique<uitest::TestWindow>(1000, 760);
  }

  void TearDown() override {
    if (!testsupport::haveDisplay()) return;
    if (content_) {
      for (auto& d : ui::openDialogs(*content_)) d->pop();
    }
    uitest::settle();
    // The toast layer belongs to the fixture, so it is taken out of the window before the window
    // is destroyed.
    if (window_ && window_->window().get_child() == toasts_.get()) window_->window().remove();
    window_.reset();
    testsupport::drainLoop();
    chat::chatInfoActionSlots() = {};
    conversations::chatSlots() = {};
    ChatServiceTest::TearDown();
    // The database closes before dir_, a member that outlives TearDown(), is destroyed along with
    // the file.
    core::blockOn(core::DBUtil::instance().close());
    pins_.reset();
    conversationsServer_.reset();
    contacts_.reset();
    actions_.reset();
    store_.reset();
    files::clearRegionCache();
  }

  void putRecords() {
    proto::Group group;
    group.set_groupid(kGroup);
    group.set_name("栎桥产品讨论组");
    group.set_avatarurl("https://img.example/g.png");
    group.set_introduction("欢迎");
    group.set_mylevel(100);
    group.set_category("兴趣-羽毛球");
    group.set_categoryid(12);
    group.set_private_(0);
    group.set_alwaysagree(0);
    group.set_readhistory(1);
    group.set_hidemember(1);
    group.set_blockfriends(0);
    group.set_baid(5001);
    group.set_baname("栎桥产品圈");
    group.set_isrecommend(1);
    info_->putGroup(group);
    proto::Bot bot;
    bot.set_botid(kBot);
    bot.set_botname("智能助手");
    bot.set_botavatar("https://img.example/b.png");
    bot.set_botdescription("问我吧");
    bot.set_createby(chattest::kMyUserId);
    bot.set_private_(0);
    bot.set_alwaysagree(1);
    bot.set_grouplimit(0);
    info_->putBot(bot);
    for (const char* id : {kFriend, kOtherFriend}) {
      proto::User2 user;
      user.set_userid(id);
      user.set_nickname(std::string("用户") + id);
      info_->putUser(user);
    }
  }

  // Loads the chat's record from the stand-in (as opening it does).
  void load(const std::string& chatId, proto::ChatType type) {
    // Counting starts once per chat, so a second load() of the same chat does not register another
    // counter.
    if (counted_.insert(chatId).second) countPublishes(chatId);
    // The count is read before the launch, so a publish made during the launch still counts: with
    // 2 publishes so far, the wait is for the third.
    const int before = publishes_[chatId];
    auto run = core::launch(notifier(chatId)->loadChatInfo(type));
    ASSERT_TRUE(waitForPublishes(chatId, before + 1)) << chatId;
  }
  void openChat(const std::string& chatId, proto::ChatType type, const std::string& name) {
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = chatId;
    row->chatType = type;
    row->conversationName = name;
    container_->get(conversations::currentChatProvider)->setState(row);
  }
  // The conversation list as the stand-in has it, loaded.
  void loadList() {
    auto list = container_->get(conversations::conversationListProvider);
    list->refreshConversations();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return list->state().size() == 4; }));
  }

  // Runs an action to its end.
  template <class T>
  T run(core::Task<T> task) {
    // The loop is drained after the task ends, so follow-ups it queued have run before the test
    // looks. The check is EXPECT because ASSERT needs a function returning void.
    auto launched = core::launch(std::move(task));
    EXPECT_TRUE(testsupport::runLoopUntil([&] { return launched.done(); }));
    testsupport::drainLoop();
    if constexpr (!std::is_void_v<T>) return launched.get();
  }

  // Shows `content` in the window; what it showed before is gone (the toast layer stays).
  void replaceContent(Gtk::Widget& content) {
    // The old child is read before setContent() replaces it. It is deleted here, so callers must
    // not keep page_ or content_ pointing into it.
    Gtk::Widget* old = window_->window().get_child();
    window_->setContent(content);
    if (old != toasts_.get()) delete old;
    uitest::settle();
  }
  chat::ChatInfoPage& showPage() {
    page_ = Gtk::make_managed<chat::ChatInfoPage>(*container_);
    content_ = page_;
    replaceContent(*page_);
    return *page_;
  }
  // Gives the most recently opened dialog, or null when none is open. content_ must be set, as the
  // dialogs are looked up from it.
  std::shared_ptr<ui::DialogRoute> question() {
    uitest::settle();
    auto open = ui::openDialogs(*content_);
    return open.empty() ? nullptr : open.back();
  }

  testsupport::TempDir dir_;
  std::unique_ptr<standin::StandinObjectStore> store_;
  std::unique_ptr<standin::ChatInfoActionsStandin> actions_;
  std::unique_ptr<standin::ConversationsStandin> conversationsServer_;
  std::unique_ptr<standin::PinsStandin> pins_;
  std::unique_ptr<standin::ContactsStandin> contacts_;
  std::unique_ptr<uitest::TestWindow> window_;
  // Neither pointer owns its widget. TearDown() goes through content_ when it is set, so a test
  // that destroys the widget itself has to null both.
  chat::ChatInfoPage* page_ = nullptr;
  Gtk::Widget* content_ = nullptr;
  std::vector<std::string> opened_;
  std::set<std::string> counted_;
};

}  // namespace infoactions
