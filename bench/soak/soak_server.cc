#include "bench/soak/soak_server.h"

#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench/support/server_process.h"
#include "core/proto/group.pb.h"
#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_agent_report.h"
#include "tests/support/standin_codes.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_service.h"

namespace soak {

namespace {

constexpr std::int64_t kHistory = 20;
constexpr guint kPieceMs = 120;
constexpr std::size_t kPieceBytes = 24;
constexpr char kSendPath[] = "v1/msg/send-message";
constexpr const char* kSenders[][2] = {
    {"100002", "王芳"}, {"100004", "刘洋"}, {"100005", "陈静"}, {"100006", "赵磊"}};

void reply(const std::string& line) { benchsupport::replyToBench(line); }

std::string chatId(int i) { return kSoakChatPrefix + std::to_string(i); }

// The card a bot answer streams: a little text, a surface with a few components and a
// data-model value, then more text.
std::string cardText(int n) {
  const std::string id = "soak" + std::to_string(n);
  return "第 " + std::to_string(n) + " 次查询的结果……\n\n" +
         R"({"version":"v0.9","createSurface":{"surfaceId":")" + id + R"(","catalogId":")" +
         standin::kA2uiBasicCatalog + "\"}}" +
         R"({"version":"v0.9","updateComponents":{"surfaceId":")" + id +
         R"(","components":[{"id":"root","component":"Column","children":["title","body"]},)"
         R"({"id":"title","component":"Text","text":"今日天气"},)"
         R"({"id":"body","component":"Text","text":{"path":"/summary"}}]}})" +
         R"({"version":"v0.9","updateDataModel":{"surfaceId":")" + id +
         R"(","path":"/summary","value":"多云转晴，最高 18℃"}})" + "\n\n以上，**周三**有小雨。";
}

class SoakServer {
 public:
  SoakServer() {
    standin::resetDemoAccounts();
    standin::installDemoData(service_);
    service_.setAnswerHeartbeats(true);
    standin::sentCodes()[kDemoPhone] = kDemoCode;
    standin::DemoAccount& account = standin::demoAccount(standin::kDemoUserId);
    std::vector<standin::ConversationEntry> rows = account.conversations->conversations();
    for (int i = 0; i < kSoakChats; ++i) {
      const std::string id = chatId(i);
      const std::string name = "压力测试群 " + std::to_string(i + 1);
      standin::ConversationEntry row =
          standin::conversationEntry(id, proto::CT_GROUP, name, "旧消息");
      account.catalog[id] = row;
      rows.push_back(std::move(row));
      account.histories->setNumberedHistory(id, kHistory, id + "-");
      proto::Group group;
      group.set_groupid(id);
      group.set_name(name);
      account.info->putGroup(group);
    }
    account.conversations->setConversations(std::move(rows));
  }

  int port() const { return service_.port(); }

  // `n` messages from the demo's people, each to the next soak chat in turn; each joins its
  // chat's history and row first, as the service stores a message before it pushes it.
  void push(int n) {
    standin::DemoAccount& account = standin::demoAccount(standin::kDemoUserId);
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    for (int i = 0; i < n; ++i, ++pushed_) {
      const std::string id = chatId(static_cast<int>(pushed_ % kSoakChats));
      const auto* sender = kSenders[pushed_ % std::size(kSenders)];
      standin::pushes::PushedMessage m;
      m.sequence = account.histories->nextSequence(id);
      m.msgId = id + "-" + std::to_string(m.sequence);
      m.sender = {sender[0], proto::SENDER_TYPE_USER, sender[1], ""};
      m.chatId = id;
      m.recvId = id;
      m.chatType = proto::CT_GROUP;
      m.text = "第 " + std::to_string(pushed_ + 1) + " 条：下午的评审改到三点，大家留意一下。";
      m.sendTime = now;
      proto::MsgListResponseMsgItem listed =
          standin::messageEntry(m.msgId, m.sequence, m.text, sender[0]);
      listed.set_sendtime(now);
      listed.mutable_sender()->set_sendernickname(sender[1]);
      standin::recordIncomingDemoMessage(account, id, proto::CT_GROUP, listed, false);
      service_.pushBinary(standin::pushes::messageFrame(m));
    }
  }

  void card() {
    if (pieceTimer_ != 0) return;  // one answer at a time
    standin::DemoAccount& account = standin::demoAccount(standin::kDemoUserId);
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    ++cards_;
    text_ = cardText(cards_);
    sent_ = kPieceBytes;
    standin::pushes::PushedMessage m;
    m.sequence = account.histories->nextSequence(kAgentBot);
    m.msgId = "soak-card-" + std::to_string(m.sequence);
    m.sender = {kAgentBot, proto::SENDER_TYPE_BOT, "智能助手", ""};
    m.recvId = standin::kDemoUserId;
    m.chatId = standin::kDemoUserId;
    m.chatType = proto::CT_BOT;
    m.contentType = proto::CONTENT_TYPE_A2UI;
    m.text = text_.substr(0, sent_);
    m.sendTime = now;
    cardId_ = m.msgId;
    service_.pushBinary(standin::pushes::messageFrame(m));
    proto::MsgListResponseMsgItem listed =
        standin::messageEntry(m.msgId, m.sequence, text_, kAgentBot);
    listed.set_sendtime(now);
    listed.set_contenttype(proto::CONTENT_TYPE_A2UI);
    listed.mutable_sender()->set_sendertype(proto::SENDER_TYPE_BOT);
    listed.mutable_sender()->set_sendernickname("智能助手");
    standin::recordIncomingDemoMessage(account, kAgentBot, proto::CT_BOT, listed, false);
    pieceTimer_ = g_timeout_add(kPieceMs, &SoakServer::pieceTick, this);
  }

  std::string stats() const {
    return "stats " + std::to_string(pushed_) + " " +
           std::to_string(service_.requestsTo(kSendPath).size()) + " " +
           std::to_string(service_.webSocketConnections()) + " " + std::to_string(streamed_);
  }

 private:
  static gboolean pieceTick(gpointer self) {
    auto* s = static_cast<SoakServer*>(self);
    std::size_t n = std::min(kPieceBytes, s->text_.size() - s->sent_);
    // Whole UTF-8 characters only.
    while (s->sent_ + n < s->text_.size() &&
           (static_cast<unsigned char>(s->text_[s->sent_ + n]) & 0xC0) == 0x80) {
      ++n;
    }
    s->service_.pushBinary(
        standin::pushes::streamFrame(s->cardId_, kAgentBot, s->text_.substr(s->sent_, n)));
    s->sent_ += n;
    if (s->sent_ < s->text_.size()) return G_SOURCE_CONTINUE;
    ++s->streamed_;
    s->pieceTimer_ = 0;
    return G_SOURCE_REMOVE;
  }

  standin::StandinService service_{0};
  long pushed_ = 0;
  int cards_ = 0;
  int streamed_ = 0;
  std::string text_;
  std::string cardId_;
  std::size_t sent_ = 0;
  guint pieceTimer_ = 0;
};

}  // namespace

int runSoakServer() {
  SoakServer server;
  benchsupport::serveBenchCommands(server.port(), [&](const std::string& command) {
    if (command.rfind("push ", 0) == 0) {
      server.push(std::atoi(command.c_str() + 5));
    } else if (command == "card") {
      server.card();
    } else if (command == "stats") {
      reply(server.stats());
    }
  });
  return 0;
}

}  // namespace soak
