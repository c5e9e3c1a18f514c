// A conversation list against the stand-in service, with a real chat.db in a fresh folder,
// a signed-in session and fake chat slots that record what an opened chat starts.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "core/api/api_client.h"
#include "core/async/launch.h"
#include "core/config/settings.h"
#include "core/session/session.h"
#include "core/state/container.h"
#include "core/store/cache_table.h"
#include "core/store/db_util.h"
#include "core/store/db_worker.h"
#include "core/store/table_creator.h"
#include "features/conversations/chat_slots.h"
#include "features/conversations/conversation_list.h"
#include "features/conversations/current_chat.h"
#include "tests/core/async/log_capture.h"
#include "tests/support/loop.h"
#include "tests/support/standin_api.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_service.h"

namespace convtest {

using conversations::ConversationRow;
using conversations::ConversationRows;
using standin::conversationEntry;
using standin::ConversationEntry;

// Fixture that joins the real list, chat and database code to a scripted server. Tests set the
// server's answer through server_, load through the notifiers, and check the rows, the selection
// and what the fake slots recorded.
class ConversationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<standin::StandinService>();
    testsupport::useStandinApi(*service_);
    core::saveSessionToken("token-a");
    core::appVersion = core::packageVersion();
    std::string printed;  // the database's start-up lines
    bool complete = false;
    {
      testsupport::LogCapture log;
      complete = core::blockOn(core::ensureTables(core::TableCreator(path_)));
      core::blockOn(db().openChatDb(path_));
      // The log is captured only within this block and shown only if the assertion below fails,
      // which keeps passing runs quiet.
      printed = log.text();
    }
    ASSERT_TRUE(complete && db().isOpen()) << printed;
    server_ = std::make_unique<standin::ConversationsStandin>(*service_);

    auto& slots = conversations::chatSlots();
    // The slots are shared by the whole process, so they are emptied before the fakes go in; a
    // slot set by an earlier test cannot leak into this one.
    slots = {};
    slots.loadChatContext = [this](core::Container&, const ConversationRow& row) {
      opened_.push_back(row->chatId);
    };
    slots.stopVoicePlayback = [this](core::Container&) { ++voiceStops_; };
    container_ = std::make_unique<core::Container>();
  }

  void TearDown() override {
    // The container goes first, while the slots and database its notifiers use still exist. The
    // slots are cleared next because their lambdas capture this fixture, and the database is
    // closed last.
    container_.reset();
    conversations::chatSlots() = {};
    core::blockOn(db().close());
    testsupport::drainLoop();
  }

  static core::DBUtil& db() { return core::DBUtil::instance(); }

  // Runs `text` on the database worker after everything queued before it.
  void sql(const std::string& text) {
    // The job owns a copy of the text because it runs on the worker; blockOn() then waits, so the
    // change is in place when sql() returns.
    auto job = [text](sqlite3* h) { core::execSql(h, text.c_str()); };
    core::blockOn(db().worker().run(std::move(job)));
  }

  // Looks the notifier up at each call, so a test that replaces container_ or resets the provider
  // gets the new list, not the old one.
  std::shared_ptr<conversations::ConversationListNotifier> list() {
    return container_->get(conversations::conversationListProvider);
  }
  std::shared_ptr<conversations::CurrentChatNotifier> current() {
    return container_->get(conversations::currentChatProvider);
  }
  ConversationRows reload() { return core::blockOn(list()->reloadConversations()); }
  // The server holds `entries`; the list loads them.
  void loadList(std::vector<ConversationEntry> entries) {
    server_->setConversations(std::move(entries));
    reload();
  }
  std::string selected() { return container_->get(conversations::selectedChatIdProvider)->get(); }
  std::vector<proto::AtRecord> openMentions() {
    return container_->get(conversations::openChatAtRecordsProvider)->get();
  }

  static std::vector<std::string> ids(const ConversationRows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r->chatId);
    return out;
  }
  static std::vector<ConversationEntry> threeChats() {
    // Unread counts are 3, 0 and 1 in server order. Several tests rely on both: u1 is the first
    // conversation, and b1 has one unread message to clear.
    return {conversationEntry("u1", proto::CT_P2P, "张三", "你好", 3),
            conversationEntry("g1", proto::CT_GROUP, "产品组", "[图片]", 0),
            conversationEntry("b1", proto::CT_BOT, "天气助手", "晴", 1)};
  }
  static proto::AtRecord mention(std::int64_t sequence, const std::string& from = "李四") {
    proto::AtRecord r;
    r.set_sequence(sequence);
    r.set_sourcenickname(from);
    return r;
  }

  testsupport::TempDir dir_;
  // Initialised from dir_, so it must stay declared after it.
  const std::string path_ = dir_.file("chat.db");
  std::unique_ptr<standin::StandinService> service_;
  std::unique_ptr<standin::ConversationsStandin> server_;
  std::unique_ptr<core::Container> container_;
  std::vector<std::string> opened_;  // chats whose context loads started, in order
  int voiceStops_ = 0;
};

// Counts the publishes of the list from its creation on.
class PublishCounter {
 public:
  explicit PublishCounter(conversations::ConversationListNotifier& list)
      : sub_(list.listen([this](const ConversationRows& rows) {
          // Starts at 0 even if the list already has rows: listen() reports later publishes, so
          // one reload makes the count 1.
          ++count;
          // Rows are pointers, so `last` keeps the order as published, while a later change to a
          // row object shows through it.
          last = rows;
        })) {}
  int count = 0;
  ConversationRows last;

 private:
  // Declared last so that count and last are ready before the callback can run, and still there
  // when the subscription ends. The callback captures this, so keep the counter where it was
  // created.
  core::Subscription sub_;
};

}  // namespace convtest
