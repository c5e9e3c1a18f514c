// The group settings and contact remarks of the demo account: the owned group's shop entry
// sits in the function panel (answered as a number), the administered group's floats
// (answered as text); a saved remark name renames the friend's conversation row.
#include <memory>
#include <string>
#include <vector>

#include "tests/support/demo_data.h"
#include "tests/support/demo_state.h"
#include "tests/support/standin_chat_info_state.h"
#include "tests/support/standin_conversations.h"
#include "tests/support/standin_group_settings.h"
#include "tests/support/standin_service.h"

namespace standin {

namespace {

std::unique_ptr<GroupSettingsStandin>& demoGroupSettings() {
  static std::unique_ptr<GroupSettingsStandin> settings;
  return settings;
}

}  // namespace

void installGroupSettingsDemo(StandinService& service) {
  DemoAccount& account = demoAccount(kDemoUserId);
  if (!account.info) return;
  auto settings = std::make_unique<GroupSettingsStandin>(service, *account.info);
  settings->setShopEntry("200001", 1);
  settings->setShopEntry("200002", 2, true);
  ConversationsStandin* conversations = account.conversations.get();
  std::shared_ptr<ChatInfoStandin::State> records = account.info->state();
  settings->onRemarks([conversations, records](const std::string& friendId,
                                               const std::string& name) {
    if (!conversations) return;
    std::string shown = name;
    if (shown.empty()) {
      auto user = records->users.find(friendId);
      if (user != records->users.end()) shown = user->second.nickname();
    }
    std::vector<ConversationEntry> rows = conversations->conversations();
    for (ConversationEntry& row : rows) {
      if (row.chatid() == friendId) row.set_conversationname(shown);
    }
    conversations->setConversations(std::move(rows));
  });
  demoGroupSettings() = std::move(settings);
}

}  // namespace standin
