// One desktop, two people. The whole application, started as the entry starts it, against
// the stand-in service with its demo data: the first demo account signs in by SMS code,
// opens two chats, types a draft in each and marks a mention in one, opens the profile
// dialog and starts a download, and signs out. Then the state container holds nothing but
// the holders that outlive a session, and chat.db holds no cached list. The second demo
// account signs in by password: its list, header, rail badge, drafts, current user and
// unread counts show nothing of the first account, chat.db caches only its own lists, and
// no request or realtime frame of its session carries the first account's ids or token.
#include <gtest/gtest.h>
#include <gtkmm.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/app_container.h"
#include "app/app_main.h"
#include "app/engine_binding.h"
#include "app/nav/session_reset.h"
#include "core/api/session_api.h"
#include "core/channels/platform_channel.h"
#include "core/proto/conversation.pb.h"
#include "core/state/container.h"
#include "core/store/cache_endpoints.h"
#include "core/store/chat_db_file.h"
#include "core/store/db_util.h"
#include "core/ws/websocket_service.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "features/account/medals.h"
#include "features/account/views/login_page.h"
#include "features/account/views/profile_edit_dialog.h"
#include "features/composer/candidate_holders.h"
#include "features/composer/mention_text_controller.h"
#include "features/composer/views/composer_input_field.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "features/conversations/views/conversation_actions.h"
#include "features/files/download_controller.h"
#include "features/install_all.h"
#include "tests/app/app_test_env.h"
#include "tests/app/engine_window.h"
#include "tests/app/window_plugins.h"
#include "tests/support/demo_data.h"
#include "tests/support/standin_codes.h"
#include "tests/support/standin_contacts.h"
#include "tests/ui/support/ui_test.h"
#include "ui/dialogs/dialog_host.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kStep = 40s;  // generous: the sanitizer build on a shared machine
constexpr int kWindowWidth = 1400;
constexpr int kWindowHeight = 900;
constexpr char kPhone[] = "13800000000";
constexpr char kSmsCode[] = "135790";
constexpr char kFriendRequestsPath[] = "v1/friend/request-list";
// The first account's chats that it opens: a group with members to mention, and a friend.
constexpr char kGroupOfA[] = "200002";
constexpr char kFriendOfA[] = "100001";
constexpr char kDraftOfA[] = "see you saturday";
constexpr std::size_t kRowsOfA = 39;  // the first account's demo conversations
const std::set<std::string> kChatsOfB = {"110001", "110002", "110003",
                                         "210001", "210002", "310001"};

// Every id the first account's demo data knows: its user id and the ids of its chats.
std::vector<std::string> idsOfA() {
  std::vector<std::string> ids = {standin::kDemoUserId};
  for (const auto* list : {&standin::demoFriends(), &standin::demoGroups(), &standin::demoBots()}) {
    for (const auto& entry : *list) ids.push_back(entry.id);
  }
  return ids;
}

// `id` stands in `text` as a whole number, not as part of a longer one.
bool holdsId(const std::string& text, const std::string& id) {
  for (auto pos = text.find(id); pos != std::string::npos; pos = text.find(id, pos + 1)) {
    const bool digitBefore = pos > 0 && std::isdigit(static_cast<unsigned char>(text[pos - 1]));
    const std::size_t after = pos + id.size();
    const bool digitAfter =
        after < text.size() && std::isdigit(static_cast<unsigned char>(text[after]));
    if (!digitBefore && !digitAfter) return true;
  }
  return false;
}

// Every text a user can read in the window: labels, entries and text views.
void collectTexts(Gtk::Widget& widget, std::vector<std::string>& out) {
  if (!widget.get_mapped()) return;
  if (auto* label = dynamic_cast<Gtk::Label*>(&widget)) out.push_back(label->get_text());
  if (auto* entry = dynamic_cast<Gtk::Entry*>(&widget)) out.push_back(entry->get_text());
  if (auto* view = dynamic_cast<Gtk::TextView*>(&widget)) {
    out.push_back(view->get_buffer()->get_text());
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectTexts(*child, out);
  }
}

class AccountSwitchTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    AppTest::SetUp();
    uitest::initGtkmm();
    clearStoredPreferences();
    apptest::forgetChatDb();
    standin::installDemoData(*service_);
    // The demo's pushes now and then would move rows under the checks.
    service_->onWebSocketOpen = {};
    // The first account has three requests waiting; the second account's list fails, so a
    // badge it showed could only be the first account's.
    service_->on("POST", kFriendRequestsPath, [](const standin::RecordedRequest& r) {
      if (standin::isSecondDemoToken(r.header("token"))) return standin::Reply{.status = 500};
      proto::FriendRequestListResponse answer;
      answer.mutable_header()->set_code(proto::CS_SUCCESS);
      answer.set_nothandletotal(3);
      return standin::Reply{.contentType = "application/x-protobuf",
                            .body = answer.SerializeAsString()};
    });
    core::Settings s = core::settings();
    s.websocketUrl = service_->websocketUrl();
    core::setSettings(s);
    core::deviceIdValue() = "dev-account-switch";
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    channels_ = apptest::fakeWindowPlugins(messenger_, kWindowWidth, kWindowHeight);
    features::installAll();
    app::resetAppContainer();

    auto shown = apptest::showEngineWindow(kWindowWidth, kWindowHeight);
    window_ = std::move(shown.window);
    view_ = shown.view;
    ASSERT_TRUE(shown.mapped);
    apptest::bindEngineView(*view_, messenger_);
  }

  void TearDown() override {
    if (!window_) return AppTest::TearDown();
    core::WebSocketService::instance().stopManually();
    window_.reset();
    testsupport::drainLoop();
    app::resetAppContainer();
    core::blockOn(core::DBUtil::instance().close());
    core::deviceIdValue().clear();
    channels_.clear();
    core::setPlatformMessenger(nullptr);
    AppTest::TearDown();
  }

  core::Container& container() { return app::appContainer(); }

  account::LoginPage* loginPage() { return apptest::findLoginPage(*view_); }

  void click(Gtk::Widget* widget) {
    ASSERT_NE(widget, nullptr);
    uitest::clickMiddle(*widget);
  }

  void fill(const std::string& hint, const std::string& text) {
    Gtk::Entry* entry = uitest::findEntry(*view_, hint);
    ASSERT_NE(entry, nullptr) << hint;
    entry->set_text(text);
  }

  // Submits the sign-in form and waits for the home frame with the user loaded, the list
  // shown and a chat open.
  void submitAndAwaitHome(const std::string& userId, std::size_t rows) {
    click(uitest::findByClass(*view_, "login-agree-box"));
    click(uitest::findButton(*view_, "登 录"));
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return loginPage() == nullptr && core::currentUser.userid() == userId; }, kStep));
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] {
          return list().rows().size() == rows && conversations::currentChat(container()) != nullptr;
        },
        kStep))
        << list().rows().size() << " rows";
    uitest::settle();
  }

  conversations::ConversationListNotifier& list() {
    return *container().get(conversations::conversationListProvider);
  }

  // Opens the chat as a tap on its row does and gives its composer the keyboard.
  void open(const std::string& chatId) {
    conversations::ConversationRow row = list().findRow(chatId);
    ASSERT_TRUE(row) << chatId;
    conversations::openConversationRow(container(), row);
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] {
          auto open = conversations::currentChat(container());
          return open && open->chatId == chatId && composerField() != nullptr;
        },
        kStep));
    uitest::settle();
    composerField()->textView()->grab_focus();
    uitest::settle();
  }

  composer::ComposerInputField* composerField() {
    return dynamic_cast<composer::ComposerInputField*>(
        uitest::findWidget(*view_, [](Gtk::Widget& w) {
          return dynamic_cast<composer::ComposerInputField*>(&w) != nullptr && w.get_mapped();
        }));
  }

  composer::MentionTextController& controllerOf(const std::string& chatId) {
    return *container().get(composer::mentionTextControllerProvider, chatId);
  }

  void type(const std::string& text) {
    for (gunichar c : Glib::ustring(text)) uitest::typeCharacter(*window_, c);
    uitest::settle();
  }

  Gtk::Label* requestBadge() {
    return dynamic_cast<Gtk::Label*>(uitest::findWidget(*view_, [](Gtk::Widget& w) {
      return w.get_mapped() && w.get_style_context()->has_class("request-badge");
    }));
  }

  std::vector<std::string> cachedRows(const std::string& key) {
    std::vector<std::string> out;
    for (const auto& row : core::blockOn(core::DBUtil::instance().cacheQuery(key))) {
      out.push_back(row.data);
    }
    return out;
  }

  // The first account: signed in by code, two chats with drafts, a mention, the profile
  // dialog and a download under way.
  void useFirstAccount() {
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return loginPage() != nullptr; }, kStep));
    standin::sentCodes()[kPhone] = kSmsCode;
    fill("请输入手机号", kPhone);
    fill("请输入短信验证码", kSmsCode);
    ASSERT_NO_FATAL_FAILURE(submitAndAwaitHome(standin::kDemoUserId, kRowsOfA));
    tokenOfA_ = core::sessionToken;
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return requestBadge() && requestBadge()->get_text() == "3"; }, kStep));
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return account::isBetaTester(); }, kStep));

    ASSERT_NO_FATAL_FAILURE(open(kGroupOfA));
    type("@");
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return !container().get(composer::mentionCandidatesProvider)->state().list.empty(); },
        kStep));
    uitest::pressKey(*window_, GDK_KEY_Return);
    uitest::settle();
    type(kDraftOfA);
    ASSERT_EQ(controllerOf(kGroupOfA).mentions().size(), 1u) << controllerOf(kGroupOfA).text();

    ASSERT_NO_FATAL_FAILURE(open(kFriendOfA));
    type(kDraftOfA);
    ASSERT_NE(controllerOf(kFriendOfA).text().find(kDraftOfA), std::string::npos);

    auto dialog = account::openProfileEditDialog(*view_);
    ASSERT_TRUE(dialog);
    uitest::settle();
    dialog->pop();
    uitest::settle();

    // A chat file download under way, as a file bubble starts one.
    auto downloads = container().get(files::downloadControllerProvider);
    downloads->setChatCancelToken(download_);
    downloads->trackDownloadProgress("demo-1-7", 40, 100);
    ASSERT_EQ(container().get(files::chatDownloadProgressProvider)->get().size(), 1u);
    ASSERT_FALSE(cachedRows(core::kConversationListCacheKey).empty());
  }

  void signOut() {
    auto out = core::launch(core::dashboardSignOut());
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return out.done(); }, kStep));
    out.get();
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return loginPage() != nullptr; }, kStep));
    uitest::settle();
  }

  std::string tokenOfA_;
  core::CancelToken download_;
  std::shared_ptr<engine::Messenger> messenger_;
  std::vector<std::unique_ptr<engine::MethodChannel>> channels_;
  std::unique_ptr<Gtk::Window> window_;
  Gtk::EventBox* view_ = nullptr;
};

TEST_F(AccountSwitchTest, SignOutLeavesOnlyTheHoldersThatOutliveASession) {
  app::main();
  ASSERT_NO_FATAL_FAILURE(useFirstAccount());
  ASSERT_NO_FATAL_FAILURE(signOut());

  // A holder that a feature adds and forgets to reset is named here.
  EXPECT_EQ(app::sessionStateLeft(container()), std::vector<std::string>{});
  EXPECT_TRUE(download_.isCancelled()) << "the first account's download went on";
  EXPECT_FALSE(core::currentUser.has_userid());
  EXPECT_FALSE(account::isBetaTester()) << "the first account's medal";
  EXPECT_EQ(cachedRows(core::kConversationListCacheKey), std::vector<std::string>{});
  EXPECT_EQ(cachedRows(core::kAddressBookCacheKey), std::vector<std::string>{});
}

TEST_F(AccountSwitchTest, TheSecondAccountSeesKeepsAndSendsNothingOfTheFirst) {
  app::main();
  ASSERT_NO_FATAL_FAILURE(useFirstAccount());
  ASSERT_NO_FATAL_FAILURE(signOut());

  const std::size_t requestsBefore = service_->requests().size();
  const std::size_t framesBefore = service_->webSocketTexts().size();
  click(uitest::findButton(*view_, "邮箱登录"));
  fill("请输入邮箱", standin::kSecondDemoEmail);
  fill("请输入密码", standin::kSecondDemoPassword);
  ASSERT_NO_FATAL_FAILURE(submitAndAwaitHome(standin::kSecondDemoUserId, kChatsOfB.size()));
  const std::string tokenOfB = core::sessionToken;
  ASSERT_NE(tokenOfB, tokenOfA_);
  // Every chat of the second account is opened, so each builds its header and composer.
  for (const auto& chatId : kChatsOfB) ASSERT_NO_FATAL_FAILURE(open(chatId));
  testsupport::drainLoop();

  // The list: the second account's chats with the server's unread counts.
  std::set<std::string> listed;
  for (const auto& row : list().rows()) {
    listed.insert(row->chatId);
    EXPECT_LE(row->unreadCount, 4) << row->chatId;
  }
  EXPECT_EQ(listed, kChatsOfB);
  EXPECT_EQ(core::currentUser.userid(), standin::kSecondDemoUserId);
  EXPECT_EQ(core::currentUser.nickname(), standin::kSecondDemoUserName);
  EXPECT_FALSE(account::isBetaTester());
  EXPECT_EQ(requestBadge(), nullptr) << "the first account's request count";
  for (const auto& chatId : kChatsOfB) {
    EXPECT_EQ(controllerOf(chatId).text(), "") << chatId;
    EXPECT_TRUE(controllerOf(chatId).mentions().empty()) << chatId;
  }
  EXPECT_TRUE(container().get(files::chatDownloadProgressProvider)->get().empty());

  // Nothing on screen names the first account or one of its chats.
  uitest::writeSnapshot(*view_, "account_switch/second_account", 0xFFFFFFFF);
  std::vector<std::string> texts;
  collectTexts(*view_, texts);
  std::vector<std::string> namesOfA = {"演示用户", kDraftOfA};
  for (const auto* entries :
       {&standin::demoFriends(), &standin::demoGroups(), &standin::demoBots()}) {
    for (const auto& entry : *entries) namesOfA.push_back(entry.name);
  }
  for (const auto& text : texts) {
    for (const auto& name : namesOfA) EXPECT_EQ(text.find(name), std::string::npos) << text;
  }

  // chat.db caches the second account's lists only.
  for (const auto& bytes : cachedRows(core::kConversationListCacheKey)) {
    proto::ConversationListResponse cached;
    ASSERT_TRUE(cached.ParseFromString(bytes));
    for (const auto& c : cached.conversations())
      EXPECT_TRUE(kChatsOfB.count(c.chatid())) << c.chatid();
  }
  for (const auto& key : {core::kConversationListCacheKey, core::kAddressBookCacheKey}) {
    for (const auto& bytes : cachedRows(key)) {
      for (const auto& id : idsOfA()) EXPECT_FALSE(holdsId(bytes, id)) << key << " holds " << id;
    }
  }

  // No request and no realtime frame of this session carries the first account's ids or
  // token.
  const auto& requests = service_->requests();
  ASSERT_GT(requests.size(), requestsBefore);
  for (std::size_t i = requestsBefore; i < requests.size(); ++i) {
    const auto& r = requests[i];
    const std::string sent = r.path + "?" + r.query + "\n" + r.body;
    EXPECT_NE(r.header("token"), tokenOfA_) << r.path;
    for (const auto& id : idsOfA()) EXPECT_FALSE(holdsId(sent, id)) << r.path << " carries " << id;
  }
  const auto& frames = service_->webSocketTexts();
  for (std::size_t i = framesBefore; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].find(tokenOfA_), std::string::npos) << frames[i];
    for (const auto& id : idsOfA()) EXPECT_FALSE(holdsId(frames[i], id)) << frames[i];
  }
}

// Signed out, the client asks only what needs no session: the service's settings, the
// version check, the grey status and the sign-in page's own requests. The address book and
// the ringing-call check wait for a sign-in, which asks each of them once.
TEST_F(AccountSwitchTest, ASignedOutStartAsksNothingThatNeedsASession) {
  const std::set<std::string> signedOutPaths = {"v1/misc/setting", "v1/misc/configure-distribution",
                                                "v1/check/check-version", "v1/misc/gray-status"};
  app::main();
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] {
        return loginPage() != nullptr && !service_->requestsTo("v1/misc/gray-status").empty() &&
               !service_->requestsTo("v1/check/check-version").empty() &&
               !service_->requestsTo("v1/misc/configure-distribution").empty();
      },
      kStep));
  uitest::settle();
  testsupport::drainLoop();
  const std::size_t signedOut = service_->requests().size();
  for (const auto& r : service_->requests()) {
    EXPECT_TRUE(signedOutPaths.count(r.path)) << r.method << " " << r.path << " sent signed out";
    EXPECT_EQ(r.header("token"), "") << r.path;
  }

  standin::sentCodes()[kPhone] = kSmsCode;
  fill("请输入手机号", kPhone);
  fill("请输入短信验证码", kSmsCode);
  ASSERT_NO_FATAL_FAILURE(submitAndAwaitHome(standin::kDemoUserId, kRowsOfA));
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] {
        return !service_->requestsTo("v1/live/get-calling").empty() &&
               !service_->requestsTo("v1/friend/address-book-list").empty();
      },
      kStep));
  uitest::settle();
  const auto calls = service_->requestsTo("v1/live/get-calling");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].header("token"), core::sessionToken);
  for (const auto& r : service_->requestsTo("v1/friend/address-book-list")) {
    EXPECT_EQ(r.header("token"), core::sessionToken);
  }
  EXPECT_GT(service_->requests().size(), signedOut);
}

}  // namespace
