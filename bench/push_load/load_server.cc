#include "bench/push_load/load_server.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/push_load/push_plan.h"
#include "bench/support/server_process.h"
#include "core/proto/group.pb.h"
#include "core/proto/user.pb.h"
#include "tests/support/standin_chat_info.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_default_avatar.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_pushes.h"
#include "tests/support/standin_service.h"

namespace pushload {

namespace {

using Clock = std::chrono::steady_clock;
constexpr guint kSendTickMs = 1;
constexpr std::int64_t kSendTime = 1765800000;

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void reply(const std::string& line) { benchsupport::replyToBench(line); }

struct Planned {
  std::string chatId;
  std::string frame;
  proto::MsgListResponseMsgItem entry;
};

class LoadServer {
 public:
  explicit LoadServer(int pushes) : service_(0), messages_(service_), infos_(service_) {
    standin::serveDefaultAvatar(service_);
    std::vector<standin::ConversationEntry> rows;
    for (const Conversation& c : conversations()) {
      rows.push_back(standin::conversationEntry(c.chatId, c.type, c.name, "旧消息"));
      messages_.setNumberedHistory(c.chatId, kHistory, c.chatId + "-");
      if (c.type == proto::CT_GROUP) {
        proto::Group group;
        group.set_groupid(c.chatId);
        group.set_name(c.name);
        infos_.putGroup(group);
      } else {
        proto::User2 user;
        user.set_userid(c.chatId);
        user.set_nickname(c.name);
        infos_.putUser(user);
      }
    }
    conversationList_ = std::make_unique<standin::ConversationsStandin>(service_, rows);

    // Frames are made before the burst so that sending is all the burst costs here.
    for (const Push& p : planPushes(pushes)) {
      const Conversation& chat = conversations()[static_cast<std::size_t>(p.conversation)];
      standin::pushes::PushedMessage m;
      m.msgId = p.msgId;
      m.sender.id = p.senderId;
      m.sender.nickname = p.nickname;
      m.chatId = chat.chatId;
      m.recvId = chat.type == proto::CT_GROUP ? chat.chatId : kMe;
      m.chatType = chat.type;
      m.text = p.text;
      m.sequence = p.sequence;
      m.sendTime = kSendTime;
      planned_.push_back({chat.chatId, standin::pushes::messageFrame(m),
                          standin::messageEntry(p.msgId, p.sequence, p.text, p.senderId)});
    }
  }

  int port() const { return service_.port(); }

  void startBurst() {
    started_ = Clock::now();
    next_ = 0;
    g_timeout_add(kSendTickMs, &LoadServer::sendDue, this);
  }

  std::string stats() const {
    return "stats " + std::to_string(messages_.bySeqRequests().size()) + " " +
           std::to_string(infos_.requestedIds(standin::InfoKind::group).size() +
                          infos_.requestedIds(standin::InfoKind::user).size()) +
           " " +
           std::to_string(service_.requestsTo("v1/conversation/dismiss-notification").size()) +
           " " + std::to_string(service_.requestsTo("v1/conversation/list").size()) + " " +
           std::to_string(cpuSeconds());
  }

 private:
  // Sends every push that is due by now at the plan's rate; the message joins its chat's
  // history first, as the service stores a message before it pushes it.
  static gboolean sendDue(gpointer self) {
    auto* s = static_cast<LoadServer*>(self);
    const double elapsed = std::chrono::duration<double>(Clock::now() - s->started_).count();
    const auto due =
        std::min(s->planned_.size(), static_cast<std::size_t>(elapsed * kPushesPerSecond) + 1);
    for (; s->next_ < due; ++s->next_) {
      Planned& p = s->planned_[s->next_];
      s->messages_.append(p.chatId, std::move(p.entry));
      s->service_.pushBinary(p.frame);
    }
    if (s->next_ < s->planned_.size()) return G_SOURCE_CONTINUE;
    const double took = std::chrono::duration<double>(Clock::now() - s->started_).count();
    reply("sent " + std::to_string(s->next_) + " " + std::to_string(took));
    return G_SOURCE_REMOVE;
  }

  standin::StandinService service_;
  standin::MessagesStandin messages_;
  standin::ChatInfoStandin infos_;
  std::unique_ptr<standin::ConversationsStandin> conversationList_;
  std::vector<Planned> planned_;
  std::size_t next_ = 0;
  Clock::time_point started_;
};

}  // namespace

int runLoadServer(int pushes) {
  LoadServer server(pushes);
  benchsupport::serveBenchCommands(server.port(), [&](const std::string& command) {
    if (command == "burst") {
      server.startBurst();
    } else if (command == "stats") {
      reply(server.stats());
    }
  });
  return 0;
}

}  // namespace pushload
