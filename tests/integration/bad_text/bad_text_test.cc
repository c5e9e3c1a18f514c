// One bad byte from outside must not take the client down. The whole application, started as
// the entry starts it, signs in against the stand-in service, and byte sequences that are not
// valid text arrive in every field that carries a peer's words: a sender's nickname, a text,
// a group's name, a conversation's preview, a file name and a mention. They arrive through a
// conversation list answer, a message history answer and pushed frames, and are read back from
// a chat.db written before start-up. Each time a screen reader's walk over the whole
// accessibility tree (a separate AT-SPI client on this test's session bus) must complete,
// reading the texts with U+FFFD where the bad bytes were (file names and at-list entries,
// which no row shows yet, are checked in the chat's records); no log line or JSON request body
// holds bad text, and the stored answer is kept byte for byte and reads back the same.
// Posts nested far deeper than any page arrive the same ways and are shown. No walk may be
// accompanied by a GLib, GTK or ATK critical or warning line, also when walks of the signed-in
// home frame and open chats are repeated while chats change and across a restart.
#include "tests/support/bad_text.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "app/app_container.h"
#include "app/app_main.h"
#include "app/engine_binding.h"
#include "core/channels/platform_channel.h"
#include "core/log/log.h"
#include "core/proto/conversation.pb.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/store/cache_endpoints.h"
#include "core/store/chat_db_file.h"
#include "core/store/db_util.h"
#include "core/text/utf8.h"
#include "core/ws/websocket_service.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "features/account/views/login_page.h"
#include "features/chat/message_list.h"
#include "features/chat/views/post_content_preview.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "features/conversations/views/conversation_actions.h"
#include "features/install_all.h"
#include "tests/app/app_test_env.h"
#include "tests/app/engine_window.h"
#include "tests/app/window_plugins.h"
#include "tests/support/demo_data.h"
#include "tests/support/glib_criticals.h"
#include "tests/support/standin_codes.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_pushes.h"
#include "tests/ui/support/ui_test.h"

namespace {

using namespace std::chrono_literals;
using testsupport::badTexts;

constexpr auto kStep = 40s;  // generous: the sanitizer build on a shared machine
constexpr auto kWalkTimeout = 120s;
constexpr int kWindowWidth = 1400;
constexpr int kWindowHeight = 1060;
constexpr char kPhone[] = "13800000000";  // the demo's phone account
constexpr char kSmsCode[] = "246810";
constexpr char kMentionSuffix[] = "提到你";  // the chip's words after the name
// A walk that saw only the window would prove nothing: the home frame and a chat hold far more.
constexpr int kLeastAccessibles = 150;

// Each field's bad text for the i-th sequence of the table: a tag naming the field and the
// sequence, then the sequence inside good text.
std::string badField(const char* field, std::size_t i) {
  return std::string(field) + std::to_string(i) + badTexts()[i].bytes;
}

// What the client shows for it. The rule's own function gives the exact form; the checks
// below also make sure it is good text holding U+FFFD.
std::string shown(const std::string& raw) { return core::validText(raw); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Walk {
  bool done = false;
  int count = 0;
  std::string error;
  std::vector<std::string> roles;
  std::set<std::string> strings;  // every name, description and text it read

  bool saw(const std::string& text) const {
    for (const auto& s : strings) {
      if (s.find(text) != std::string::npos) return true;
    }
    return false;
  }
  bool sawRole(const std::string& role) const {
    return std::find(roles.begin(), roles.end(), role) != roles.end();
  }
};

class BadTextTest : public apptest::AppTest {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    AppTest::SetUp();
    uitest::initGtkmm();
    clearStoredPreferences();
    apptest::forgetChatDb();  // each case starts as a new installation
    standin::installDemoData(*service_);
    // The demo's pushes now and then would move rows under the checks.
    service_->onWebSocketOpen = {};
    conversations_ = std::make_unique<standin::ConversationsStandin>(*service_);
    histories_ = std::make_unique<standin::MessagesStandin>(*service_);

    core::Settings s = core::settings();
    s.websocketUrl = service_->websocketUrl();
    core::setSettings(s);
    core::deviceIdValue() = "dev-bad-text";
    installPlatformChannels();
    features::installAll();
    app::resetAppContainer();

    makeWindow();
  }

  // What the runner builds: a window holding the engine's view.
  void makeWindow() {
    auto shown = apptest::showEngineWindow(kWindowWidth, kWindowHeight);
    window_ = std::move(shown.window);
    view_ = shown.view;
    ASSERT_TRUE(shown.mapped);
  }

  void TearDown() override {
    if (!window_) return AppTest::TearDown();
    if (HasFailure()) {
      std::cout << "--- the app's log ---\n";
      for (const auto& line : logLines_) std::cout << line << "\n";
    }
    app::keepAppLog(false);
    core::setAppLogSink({});
    core::WebSocketService::instance().stopManually();
    window_.reset();
    testsupport::drainLoop();
    app::resetAppContainer();
    core::deviceIdValue().clear();
    channels_.clear();
    core::setPlatformMessenger(nullptr);
    AppTest::TearDown();
  }

  void installPlatformChannels() {
    messenger_ = engine::Messenger::create();
    core::setPlatformMessenger(messenger_);
    channels_ = apptest::fakeWindowPlugins(messenger_, kWindowWidth, kWindowHeight);
  }

  // What the entry does; every appLog line is kept for the checks.
  void startApp() {
    if (view_->get_child()) view_->remove();
    apptest::bindEngineView(*view_, messenger_);
    app::keepAppLog(true);
    core::setAppLogSink([this](std::string_view line) { logLines_.emplace_back(line); });
    app::main();
  }

  // Signs the demo phone account in through the sign-in page; the home frame then loads the
  // conversation list and opens its first row.
  void signIn() {
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return page() != nullptr; }, kStep));
    standin::sentCodes()[kPhone] = kSmsCode;
    fill("请输入手机号", kPhone);
    fill("请输入短信验证码", kSmsCode);
    click(uitest::findByClass(*view_, "login-agree-box"));
    click(uitest::findButton(*view_, "登 录"));
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] { return page() == nullptr && !core::currentUser.userid().empty(); }, kStep));
  }

  // Waits until the list holds `rows` rows and a chat is open.
  void awaitList(std::size_t rows) {
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] {
          return list().rows().size() == rows &&
                 conversations::currentChat(app::appContainer()) != nullptr;
        },
        kStep))
        << list().rows().size() << " rows";
    uitest::settle();
  }

  // Pushes go out only on a logged-in realtime link.
  void awaitRealtimeLogin() {
    ASSERT_TRUE(testsupport::runLoopUntil(
        [&] {
          for (const auto& text : service_->webSocketTexts()) {
            auto frame = nlohmann::json::parse(text, nullptr, false);
            if (frame.is_object() && frame.value("cmd", "") == "login") return true;
          }
          return false;
        },
        kStep));
  }

  // Leaves the app as a quit would leave it for the next start in this process.
  // The next start gets a new window, as a new process would.
  void stopApp() {
    if (auto prefs = core::preferencesStore()) core::blockOn(prefs->flush());
    core::WebSocketService::instance().stopManually();
    window_.reset();
    testsupport::drainLoop();
    app::resetAppContainer();
    core::blockOn(core::DBUtil::instance().close());
    makeWindow();
  }

  conversations::ConversationListNotifier& list() {
    return *app::appContainer().get(conversations::conversationListProvider);
  }

  std::string openChatId() {
    auto row = conversations::currentChat(app::appContainer());
    return row ? row->chatId : "";
  }

  std::size_t messageCount(const std::string& chatId) {
    return app::appContainer().get(chat::messageListProvider, chatId)->messages().size();
  }

  void open(const std::string& chatId) {
    conversations::ConversationRow row = list().findRow(chatId);
    ASSERT_TRUE(row) << chatId;
    conversations::openConversationRow(app::appContainer(), row);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return openChatId() == chatId; }, kStep));
    uitest::settle();
  }

  account::LoginPage* page() {
    return apptest::findLoginPage(*view_);
  }

  void fill(const std::string& hint, const std::string& text) {
    Gtk::Entry* entry = uitest::findEntry(*view_, hint);
    ASSERT_NE(entry, nullptr) << hint;
    entry->set_text(text);
  }

  void click(Gtk::Widget* widget) {
    ASSERT_NE(widget, nullptr);
    uitest::clickMiddle(*widget);
  }

  // The texts of every label shown in the window.
  std::vector<std::string> shownLabels() {
    std::vector<std::string> texts;
    uitest::findWidget(*view_, [&](Gtk::Widget& w) {
      auto* label = dynamic_cast<Gtk::Label*>(&w);
      if (label && label->get_mapped()) texts.push_back(label->get_text().raw());
      return false;
    });
    return texts;
  }

  // Some shown label holds `raw` as the client shows it: good text with U+FFFD in place.
  void expectShown(const std::string& raw, const char* what) {
    const std::string text = shown(raw);
    ASSERT_TRUE(core::isValidText(text));
    ASSERT_NE(text.find(testsupport::kReplacementChar), std::string::npos) << what;
    // Rows are mapped as the list lays them out, which a loaded machine may not have done yet.
    const bool found = testsupport::runLoopUntil([&] {
      for (const auto& label : shownLabels()) {
        if (label.find(text) != std::string::npos) return true;
      }
      return false;
    });
    EXPECT_TRUE(found) << what << ": no label shows " << text;
  }

  // Runs the walker on this process while the main loop keeps answering it.
  Walk walkAccessibles() {
    Walk walk;
    const std::string output = outputDir_.file("walk.jsonl");
    const std::string script = std::string(g_getenv("LARKBAY_SOURCE_DIR")) +
                               "/tests/integration/bad_text/walk_accessibles.py";
    const std::string pid = std::to_string(::getpid());
    std::vector<const char*> argv = {"/usr/bin/python3", script.c_str(), pid.c_str(),
                                     output.c_str(),     "30",           nullptr};
    GPid child = 0;
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<char**>(argv.data()), nullptr, G_SPAWN_DO_NOT_REAP_CHILD,
                       nullptr, nullptr, &child, &error)) {
      walk.error = error->message;
      g_error_free(error);
      return walk;
    }
    struct Exit {
      bool done = false;
      int status = 0;
    } exit;
    g_child_watch_add(
        child,
        [](GPid pid, int status, gpointer data) {
          auto* e = static_cast<Exit*>(data);
          e->done = true;
          e->status = status;
          g_spawn_close_pid(pid);
        },
        &exit);
    if (!testsupport::runLoopUntil([&] { return exit.done; }, kWalkTimeout)) {
      ::kill(child, SIGKILL);
      testsupport::runLoopUntil([&] { return exit.done; });
      walk.error = "the walk did not end";
    }
    std::ifstream in(output);
    for (std::string line; std::getline(in, line);) {
      auto record = nlohmann::json::parse(line, nullptr, false);
      if (!record.is_object()) continue;
      if (record.contains("error")) walk.error = record["error"].get<std::string>();
      if (record.contains("done")) {
        walk.done = true;
        walk.count = record["done"].get<int>();
      }
      for (const char* key : {"name", "description", "text"}) {
        if (record.contains(key) && record[key].is_string()) {
          walk.strings.insert(record[key].get<std::string>());
        }
      }
      if (record.contains("role")) walk.roles.push_back(record["role"].get<std::string>());
    }
    if (!g_spawn_check_wait_status(exit.status, nullptr) && walk.error.empty()) {
      walk.error = "the walker failed: " + readFile(output);
    }
    return walk;
  }

  // The walk completed over the home frame and the open chat, and read each of `raws` with
  // U+FFFD in place.
  void expectWalkReads(const std::vector<std::string>& raws) {
    const Walk walk = walkAccessibles();
    ASSERT_TRUE(walk.done) << walk.error;
    EXPECT_EQ(walk.error, "");
    EXPECT_GE(walk.count, kLeastAccessibles);
    EXPECT_TRUE(walk.sawRole("frame"));
    EXPECT_TRUE(walk.saw("消息输入框")) << "the open chat's composer was not reached";
    for (const auto& raw : raws) EXPECT_TRUE(walk.saw(shown(raw))) << shown(raw);
    for (const auto& s : walk.strings) EXPECT_TRUE(core::isValidText(s)) << s;
    expectNoNewCriticals();
  }

  // No GLib, GTK or ATK critical or warning line since the last check.
  void expectNoNewCriticals() {
    uitest::settle();
    const auto lines = criticals_.lines();
    for (std::size_t i = reportedCriticals_; i < lines.size(); ++i) ADD_FAILURE() << lines[i];
    reportedCriticals_ = lines.size();
  }

  // Nothing the app logged or sent as JSON holds bad text; every JSON body parses.
  void expectCleanOutput() {
    for (const auto& line : logLines_) EXPECT_TRUE(core::isValidText(line)) << line;
    EXPECT_FALSE(logLines_.empty()) << "the log was silenced";
    for (const auto& request : service_->requests()) {
      if (request.header("content-type").find("json") == std::string::npos) continue;
      if (request.body.empty()) continue;  // a POST without a body
      EXPECT_TRUE(core::isValidText(request.body)) << request.path;
      EXPECT_FALSE(nlohmann::json::parse(request.body, nullptr, false).is_discarded())
          << request.path;
    }
  }

  // Twelve rows: a group per sequence (bad name, preview and mention) and a one-to-one chat
  // per sequence (the peer's bad nickname as its name, a bad text as its preview).
  static std::vector<standin::ConversationEntry> badConversations(const char* prefix) {
    std::vector<standin::ConversationEntry> rows;
    const std::int64_t now = 1760000000;
    for (std::size_t i = 0; i < badTexts().size(); ++i) {
      auto group =
          standin::conversationEntry(prefix + std::string("1") + std::to_string(i), proto::CT_GROUP,
                                     badField("群名", i), badField("预览", i), 1);
      group.set_msgtime(now - static_cast<std::int64_t>(i));
      group.set_isat(1);
      proto::AtRecord* at = group.add_atrecords();
      at->set_chatid(group.chatid());
      at->set_sourcenickname(badField("提及", i));
      at->set_sequence(1);
      rows.push_back(group);
    }
    for (std::size_t i = 0; i < badTexts().size(); ++i) {
      auto peer =
          standin::conversationEntry(prefix + std::string("2") + std::to_string(i), proto::CT_P2P,
                                     badField("昵称", i), badField("文本", i));
      peer.set_msgtime(now - 100 - static_cast<std::int64_t>(i));
      rows.push_back(peer);
    }
    return rows;
  }

  void expectRowsShown(const std::vector<standin::ConversationEntry>& rows) {
    for (const auto& row : rows) {
      SCOPED_TRACE(row.chatid());
      expectShown(row.conversationname(), "row name");
      expectShown(row.conversationcontent(), "row preview");
    }
  }

  std::string rowNames() {
    std::string names;
    for (const auto& row : list().rows()) names += row->chatId + "=" + row->conversationName + " ";
    return names;
  }

  static std::vector<std::string> rowTexts(const std::vector<standin::ConversationEntry>& rows) {
    std::vector<std::string> texts;
    for (const auto& row : rows) {
      texts.push_back(row.conversationname());
      texts.push_back(row.conversationcontent());
    }
    return texts;
  }

  std::shared_ptr<engine::Messenger> messenger_;
  std::vector<std::unique_ptr<engine::MethodChannel>> channels_;
  std::unique_ptr<standin::ConversationsStandin> conversations_;
  std::unique_ptr<standin::MessagesStandin> histories_;
  std::unique_ptr<Gtk::Window> window_;
  Gtk::EventBox* view_ = nullptr;
  std::vector<std::string> logLines_;
  testsupport::TempDir outputDir_;
  testsupport::GLibCriticals criticals_;
  std::size_t reportedCriticals_ = 0;
};

TEST_F(BadTextTest, AListAnswerIsShownMendedStoredAsReceivedAndReadBackTheSame) {
  const auto rows = badConversations("61");
  conversations_->setConversations(rows);
  startApp();
  signIn();
  awaitList(rows.size());
  expectRowsShown(rows);

  // chat.db keeps the answer as it came, bad bytes and all...
  auto storedRows = [] {
    return core::blockOn(core::DBUtil::instance().cacheQuery(core::kConversationListCacheKey));
  };
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !storedRows().empty(); }, kStep));
  const auto stored = storedRows();
  ASSERT_EQ(stored.size(), 1u);
  proto::ConversationListResponse kept;
  ASSERT_TRUE(kept.ParseFromString(stored[0].data));
  ASSERT_EQ(kept.conversations_size(), static_cast<int>(rows.size()));
  // ...and reading it back gives what the rows show.
  auto readBack = std::make_shared<proto::ConversationListResponse>();
  core::blockOn(core::detail::readCachedAnswer(core::kConversationListCacheKey, readBack));
  ASSERT_EQ(readBack->conversations_size(), static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].chatid());
    const int n = static_cast<int>(i);
    EXPECT_EQ(kept.conversations(n).conversationname(), rows[i].conversationname());
    EXPECT_EQ(kept.conversations(n).conversationcontent(), rows[i].conversationcontent());
    const auto& read = readBack->conversations(n);
    const auto row = list().findRow(read.chatid());
    ASSERT_TRUE(row);
    EXPECT_EQ(read.conversationname(), shown(rows[i].conversationname()));
    EXPECT_EQ(read.conversationname(), row->conversationName);
    EXPECT_EQ(read.conversationcontent(), row->conversationContent);
  }

  // Each group's mention shows as a chip once the group is open.
  for (std::size_t i = 0; i < badTexts().size(); ++i) {
    SCOPED_TRACE(badTexts()[i].name);
    open(rows[i].chatid());
    expectShown(rows[i].atrecords(0).sourcenickname() + kMentionSuffix, "mention chip");
  }
  std::vector<std::string> walked = rowTexts(rows);
  walked.push_back(rows[badTexts().size() - 1].atrecords(0).sourcenickname());
  expectWalkReads(walked);
  expectCleanOutput();
}

// A group's history: per sequence a text from a sender with a bad nickname that mentions a
// bad at-list entry, and a file with a bad name.
TEST_F(BadTextTest, AHistoryAnswerIsShownMended) {
  const std::string chatId = "620001";
  conversations_->setConversations(
      {standin::conversationEntry(chatId, proto::CT_GROUP, "历史群", "你好"),
       standin::conversationEntry("620002", proto::CT_P2P, "李明", "你好")});
  std::vector<proto::MsgListResponseMsgItem> history;
  std::vector<std::string> raws;
  std::int64_t sequence = 0;
  for (std::size_t i = 0; i < badTexts().size(); ++i) {
    const std::string sender = "u-h" + std::to_string(i);
    auto text = standin::messageEntry("h-text-" + std::to_string(i), ++sequence,
                                      badField("文本", i), sender);
    text.mutable_sender()->set_sendernickname(badField("昵称", i));
    text.mutable_content()->add_at(badField("提及", i));
    auto file = standin::messageEntry("h-file-" + std::to_string(i), ++sequence, "", sender);
    file.mutable_sender()->set_sendernickname(badField("昵称", i));
    file.set_contenttype(proto::CONTENT_TYPE_FILE);
    file.mutable_content()->set_filename(badField("文件", i));
    file.mutable_content()->set_fileurl(service_->baseUrl() + "cdn/file/report.pdf");
    file.mutable_content()->set_filesize(2048);
    for (auto* m : {&text, &file}) m->set_sendtime(1760000000 + m->sequence() * 60);
    history.push_back(text);
    history.push_back(file);
    raws.insert(raws.end(), {badField("文本", i), badField("昵称", i)});
  }
  histories_->setHistory(chatId, history);

  startApp();
  signIn();
  awaitList(2);
  ASSERT_EQ(openChatId(), chatId);
  ASSERT_TRUE(
      testsupport::runLoopUntil([&] { return messageCount(chatId) == history.size(); }, kStep));
  uitest::settle();
  for (const auto& raw : raws) expectShown(raw, "history");
  // Mentions and file names are not shown in a row; the chat keeps them mended.
  std::set<std::string> kept;
  for (const auto& item : app::appContainer().get(chat::messageListProvider, chatId)->messages()) {
    for (const auto& at : item->content.at()) kept.insert(at);
    if (!item->content.filename().empty()) kept.insert(item->content.filename());
  }
  for (std::size_t i = 0; i < badTexts().size(); ++i) {
    EXPECT_EQ(kept.count(shown(badField("提及", i))), 1u) << badTexts()[i].name;
    EXPECT_EQ(kept.count(shown(badField("文件", i))), 1u) << badTexts()[i].name;
  }
  EXPECT_EQ(kept.size(), 2 * badTexts().size());
  expectWalkReads(raws);
  expectCleanOutput();
}

// Pushed frames: a group's new name, and a message per sequence into a group from a sender
// with a bad nickname, holding a bad text and a bad at-list entry beside the user's id; the
// open group also gets a file with a bad name per sequence.
TEST_F(BadTextTest, PushedFramesAreShownMended) {
  std::vector<standin::ConversationEntry> rows;
  for (std::size_t i = 0; i < badTexts().size(); ++i) {
    rows.push_back(standin::conversationEntry("63000" + std::to_string(i), proto::CT_GROUP,
                                              "推送群" + std::to_string(i), "你好"));
  }
  conversations_->setConversations(rows);
  startApp();
  signIn();
  awaitList(rows.size());
  const std::string openId = openChatId();
  ASSERT_EQ(openId, rows[0].chatid());
  const std::string me = core::currentUser.userid();
  awaitRealtimeLogin();

  std::vector<std::string> raws;
  // Each chat's next sequence: its history is empty, and a gap would make the client reload it.
  std::map<std::string, std::int64_t> sequences;
  for (std::size_t i = 0; i < badTexts().size(); ++i) {
    const std::string chatId = rows[i].chatid();
    service_->pushBinary(
        standin::pushes::chatNameFrame(chatId, proto::CT_GROUP, badField("群名", i)));
    standin::pushes::PushedMessage m;
    m.msgId = "p-text-" + std::to_string(i);
    m.sender.id = "u-p" + std::to_string(i);
    m.sender.nickname = badField("昵称", i);
    m.chatId = chatId;
    m.recvId = chatId;
    m.chatType = proto::CT_GROUP;
    m.text = badField("文本", i);
    m.at = {badField("提及", i), me};
    m.sequence = ++sequences[chatId];
    m.sendTime = 1760000000 + m.sequence;
    service_->pushBinary(standin::pushes::messageFrame(m));

    standin::pushes::PushedMessage f = m;
    f.msgId = "p-file-" + std::to_string(i);
    f.chatId = f.recvId = openId;
    f.contentType = proto::CONTENT_TYPE_FILE;
    f.at.clear();
    f.sequence = ++sequences[openId];
    proto::PushMessage file = standin::pushes::pushMessage(f);
    file.mutable_content()->set_filename(badField("文件", i));
    service_->pushBinary(standin::pushes::frame("push_message", file));
    raws.insert(raws.end(), {badField("群名", i), badField("文本", i)});
  }
  // The open group shows its own text and every file; the others' rows show the newest text.
  ASSERT_TRUE(testsupport::runLoopUntil(
      [&] {
        if (messageCount(openId) != badTexts().size() + 1) return false;
        for (std::size_t i = 0; i < badTexts().size(); ++i) {
          auto row = list().findRow(rows[i].chatid());
          if (!row || row->conversationName != shown(badField("群名", i))) return false;
        }
        return true;
      },
      kStep))
      << messageCount(openId) << " messages in the open chat; rows: " << rowNames();
  uitest::settle();
  std::set<std::string> files;
  for (const auto& item : app::appContainer().get(chat::messageListProvider, openId)->messages()) {
    if (!item->content.filename().empty()) files.insert(item->content.filename());
  }
  for (std::size_t i = 0; i < badTexts().size(); ++i) {
    SCOPED_TRACE(badTexts()[i].name);
    EXPECT_EQ(files.count(shown(badField("文件", i))), 1u) << "file name kept mended";
    expectShown(badField("群名", i), "group name");
    if (i > 0) {
      expectShown(badField("昵称", i), "preview's sender");
      expectShown(badField("文本", i), "preview's text");
    }
  }
  expectShown(badField("昵称", 0), "sender in the open chat");
  expectShown(badField("文本", 0), "text in the open chat");
  expectShown(badField("昵称", 0) + kMentionSuffix, "mention chip");
  expectWalkReads(raws);
  // A mention of the user among bad entries still counts; the others' records stay good text.
  for (std::size_t i = 1; i < badTexts().size(); ++i) {
    auto row = list().findRow(rows[i].chatid());
    ASSERT_TRUE(row);
    ASSERT_EQ(row->atRecords.size(), 1u) << rows[i].chatid();
    EXPECT_EQ(row->atRecords[0].sourcenickname(), shown(badField("昵称", i)));
  }
  expectCleanOutput();
}

// chat.db written before start-up by an older or a broken build: a stored list answer with
// bad bytes. The next start shows it (the server answers "unchanged") and survives the walk.
TEST_F(BadTextTest, ARestartWithBadRowsInChatDbShowsThemMended) {
  conversations_->setConversations(
      {standin::conversationEntry("640001", proto::CT_P2P, "李明", "你好")});
  startApp();
  signIn();
  awaitList(1);
  stopApp();

  proto::ConversationListResponse stored;
  stored.mutable_header()->set_code(proto::CS_SUCCESS);
  stored.set_hash(conversations_->hash());
  const auto rows = badConversations("64");
  for (const auto& row : rows) *stored.add_conversations() = row;
  stored.set_conversationstotal(static_cast<std::int64_t>(rows.size()));
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(core::chatDbPath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DELETE FROM cache_hash", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO cache_hash (type, data) VALUES (?, ?)", -1,
                                 &insert, nullptr),
              SQLITE_OK);
    const std::string bytes = stored.SerializeAsString();
    sqlite3_bind_text(insert, 1, core::kConversationListCacheKey, -1, SQLITE_STATIC);
    sqlite3_bind_blob(insert, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_finalize(insert);
    sqlite3_close(db);
  }

  logLines_.clear();
  service_->clearRequests();
  // Whatever the list shows now comes from chat.db.
  conversations_->setListFails(true);
  startApp();  // signed in by the stored token
  awaitList(rows.size());
  expectRowsShown(rows);
  std::vector<std::string> walked = rowTexts(rows);
  expectWalkReads(walked);
  expectCleanOutput();
}

// Posts whose Markdown nests 5,000 and 100,000 quotes arrive pushed into the open chat, and
// the service keeps them in the chat's history: both are shown, and so they are again after
// a restart, which reads them from that history.
TEST_F(BadTextTest, DeepPostsPushedAndReadFromTheHistoryAfterARestartAreShown) {
  const std::string chatId = "650001";
  conversations_->setConversations(
      {standin::conversationEntry(chatId, proto::CT_GROUP, "深帖群", "你好")});
  startApp();
  signIn();
  awaitList(1);
  ASSERT_EQ(openChatId(), chatId);
  awaitRealtimeLogin();

  const int depths[] = {5000, 100000};
  std::vector<proto::MsgListResponseMsgItem> history;
  std::int64_t sequence = 0;
  for (int depth : depths) {
    standin::pushes::PushedMessage m;
    m.msgId = "deep-" + std::to_string(depth);
    m.sender.id = "u-deep";
    m.sender.nickname = "深层";
    m.chatId = m.recvId = chatId;
    m.chatType = proto::CT_GROUP;
    m.contentType = proto::CONTENT_TYPE_POST;
    m.sequence = ++sequence;
    m.sendTime = 1760000000 + m.sequence;
    proto::PushMessage push = standin::pushes::pushMessage(m);
    proto::Content* content = push.mutable_content();
    content->set_postid(std::to_string(depth));
    content->set_posttitle("深帖" + std::to_string(depth));
    content->set_postcontenttype(chat::kPostMarkdown);
    content->set_postcontent(std::string(depth, '>') + " 底层" + std::to_string(depth));
    service_->pushBinary(standin::pushes::frame("push_message", push));

    auto kept = standin::messageEntry(m.msgId, m.sequence, "", m.sender.id);
    kept.mutable_sender()->set_sendernickname(m.sender.nickname);
    kept.set_contenttype(proto::CONTENT_TYPE_POST);
    *kept.mutable_content() = *content;
    kept.set_sendtime(m.sendTime);
    history.push_back(kept);
  }
  auto bothShown = [&] {
    if (messageCount(chatId) != std::size(depths)) return false;
    for (int depth : depths) {
      if (!uitest::findLabel(*view_, "底层" + std::to_string(depth))) return false;
    }
    return true;
  };
  ASSERT_TRUE(testsupport::runLoopUntil(bothShown, kStep)) << messageCount(chatId) << " messages";

  histories_->setHistory(chatId, history);
  stopApp();
  startApp();  // signed in by the stored token
  awaitList(1);
  ASSERT_EQ(openChatId(), chatId);
  ASSERT_TRUE(testsupport::runLoopUntil(bothShown, kStep)) << messageCount(chatId) << " messages";
  EXPECT_FALSE(histories_->bySeqRequests().empty());
}

// A screen reader fetches the whole tree again and again while the user moves between chats:
// labels with links and rows that were read before are destroyed, and a later walk must find
// every object it still holds answering sanely. Each chat's history holds addresses (labels
// with links) and plain texts.
TEST_F(BadTextTest, WalksOfTheHomeFrameAndOpenChatsPrintNoCriticalLine) {
  const std::vector<std::string> chats = {"660001", "660002", "660003"};
  std::vector<standin::ConversationEntry> rows;
  for (std::size_t c = 0; c < chats.size(); ++c) {
    auto row = standin::conversationEntry(chats[c], c == 0 ? proto::CT_GROUP : proto::CT_P2P,
                                          "走读" + std::to_string(c), "看看这个链接");
    row.set_msgtime(1760000000 - static_cast<std::int64_t>(c));
    rows.push_back(row);
    std::vector<proto::MsgListResponseMsgItem> history;
    for (int i = 1; i <= 6; ++i) {
      const std::string text = i % 2 ? "详见 https://larkbay.test/doc/" + std::to_string(i) +
                                           " 和 https://larkbay.test/faq"
                                     : "第" + std::to_string(i) + "条消息";
      auto item = standin::messageEntry(chats[c] + "-" + std::to_string(i), i, text,
                                        "u-walk" + std::to_string(i % 2));
      item.set_sendtime(1760000000 + i * 60);
      history.push_back(item);
    }
    histories_->setHistory(chats[c], history);
  }
  conversations_->setConversations(rows);

  auto walkWithoutCriticals = [&](const std::string& when) {
    SCOPED_TRACE(when);
    expectWalkReads({});
  };
  auto openWithHistory = [&](const std::string& chatId) {
    if (openChatId() != chatId) open(chatId);
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return messageCount(chatId) == 6; }, kStep));
    uitest::settle();
  };

  startApp();
  signIn();
  awaitList(rows.size());
  openWithHistory(chats[0]);
  walkWithoutCriticals("signed in, first chat");
  openWithHistory(chats[1]);
  walkWithoutCriticals("second chat");
  openWithHistory(chats[2]);
  openWithHistory(chats[0]);
  walkWithoutCriticals("back to the first chat");

  stopApp();
  startApp();  // signed in by the stored token
  awaitList(rows.size());
  openWithHistory(chats[1]);
  walkWithoutCriticals("after a restart in the same process");
  stopApp();
  expectNoNewCriticals();
}

}  // namespace
