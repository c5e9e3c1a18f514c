// The demo's message actions: recall, delete, edit, edit records and the forwards over the
// first account's histories. There is one client in the demo, so recalls are not pushed
// back; a forward shows in the target chats' rows as the user's newest message.
#include <memory>

#include "tests/support/demo_data.h"
#include "tests/support/demo_media.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_message_actions.h"
#include "tests/support/standin_messages.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

constexpr int kLongHistoryRecords = 23;
constexpr std::int64_t kRecordGapMs = 90 * 1000;

std::unique_ptr<MessageActionsStandin>& demoActions() {
  static std::unique_ptr<MessageActionsStandin> actions;
  return actions;
}

// The earlier versions of an edited demo message: `count` drafts before its text.
std::vector<nlohmann::json> draftsOf(const proto::MsgListResponseMsgItem& m, int count) {
  std::vector<nlohmann::json> out;
  const std::int64_t sentMs = m.sendtime() * 1000;
  for (int i = 1; i <= count; ++i) {
    const std::string draft = "第" + std::to_string(i) + "稿";
    std::string text = draft + "：" + m.content().text();
    if (i % 4 == 0) text += "\n（补充说明见下一行）\n请以最新版本为准";
    int type = i % 5 == 0 ? 3 : 1;
    // Some drafts in Markdown and HTML, over several lines, for the history's own views.
    if (i % 7 == 0) {
      type = 8;
      text =
          "<p><b>" + draft + "</b></p>\n<p>" + m.content().text() + "</p>\n<p>请以最新版本为准</p>";
    } else if (type == 3) {
      text = "**" + draft + "**\n\n" + m.content().text() + "\n\n- 补充说明\n- 请以最新版本为准";
    }
    out.push_back(editRecord(text, type, sentMs + i * kRecordGapMs));
  }
  return out;
}

}  // namespace

void installMessageActionsDemo(StandinService& service) {
  MessagesStandin* histories = demoMessageHistories();
  if (!histories) return;
  auto& actions = demoActions();
  actions = std::make_unique<MessageActionsStandin>(service, *histories);
  actions->setPushBack(false);
  // Ticking an already recalled message into a batch recall shows the service's refusal.
  actions->refuseRecalledInBatch("所选消息中有已撤回的消息");
  actions->setSender({kDemoUserId, proto::SENDER_TYPE_USER, kDemoUserName,
                      demoAvatarUrl(kDemoUserId, kDemoUserName), 0});
  MessageActionsStandin* made = actions.get();
  bool first = true;
  histories->forEachMessage([&](const std::string&, const proto::MsgListResponseMsgItem& m) {
    if (m.edittime() == 0) return;
    const int count = first ? kLongHistoryRecords : 1 + static_cast<int>(m.sequence() % 3);
    made->setEditRecords(m.msgid(), draftsOf(m, count));
    first = false;
  });
  actions->onForwarded([](const std::string& chatId, const proto::MsgListResponseMsgItem& m) {
    DemoAccount& account = demoAccount(kDemoUserId);
    if (!account.conversations) return;
    auto row = account.catalog.find(chatId);
    account.conversations->recordMessage({.chatId = chatId,
                                          .preview = demoPreview(m),
                                          .time = m.sendtime(),
                                          .fromOthers = false,
                                          .mentionedBy = std::string(),
                                          .sequence = m.sequence()},
                                         row == account.catalog.end() ? nullptr : &row->second);
  });
}

}  // namespace standin
