// The demo of `make run`: the owned group lists four bots, a permission switch is kept and a
// refused one comes back with the server's changed list, and a new instruction order reaches
// the group's bot list that the composer reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <variant>

#include "core/async/launch.h"
#include "core/proto/group.pb.h"
#include "features/chat/group_bots.h"
#include "features/groups/group_bot_permission.h"
#include "features/groups/group_bots_api.h"
#include "features/groups/group_instruction.h"
#include "features/groups/group_settings.h"
#include "tests/support/demo_signed_in.h"

namespace {

constexpr char kOwnedGroup[] = "200001";

class GroupBotsDemoTest : public testsupport::DemoSignedInTest {
 protected:
  proto::GroupBotResponse bots() { return core::blockOn(chat::getGroupBots(kOwnedGroup)); }
  std::vector<groups::BotGroupPermission> permissions(const std::string& botId) {
    auto load = groups::readBotGroupPermissions(
        core::blockOn(groups::getBotGroupPermissions(botId, kOwnedGroup)));
    auto* list = std::get_if<std::vector<groups::BotGroupPermission>>(&load);
    EXPECT_NE(list, nullptr);
    return list ? *list : std::vector<groups::BotGroupPermission>{};
  }
  static bool enabled(const std::vector<groups::BotGroupPermission>& list, const std::string& key) {
    for (const auto& p : list) {
      if (p.key == key) return p.enabled;
    }
    return false;
  }
};

TEST_F(GroupBotsDemoTest, TheOwnedGroupsBotsPermissionsAndInstructionOrder) {
  const proto::GroupBotResponse answer = bots();
  ASSERT_EQ(answer.bot_size(), 4);
  std::vector<std::string> statuses;
  int withForm = 0;
  for (const auto& bot : answer.bot()) {
    statuses.push_back(groups::groupBotStatus(bot).text);
    withForm += bot.settingjson().empty() ? 0 : 1;
    EXPECT_FALSE(bot.botavatar().empty()) << bot.botname();
  }
  EXPECT_EQ(withForm, 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "已停用"), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "异常"), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "正常使用"), 2);

  // A switch is kept; the refused one comes back with the server's change.
  const std::string botId = answer.bot(0).botid();
  ASSERT_FALSE(permissions(botId).empty());
  EXPECT_TRUE(groups::permissionEditAccepted(
      core::blockOn(groups::editBotGroupPermissions(botId, kOwnedGroup, "sendMessage", false))));
  EXPECT_FALSE(enabled(permissions(botId), "sendMessage"));
  EXPECT_FALSE(groups::permissionEditAccepted(
      core::blockOn(groups::editBotGroupPermissions(botId, kOwnedGroup, "manageMembers", true))));
  EXPECT_TRUE(enabled(permissions(botId), "atAll"));

  // Three bots' instructions; the last one moved to the top leads the composer's list.
  auto read = groups::readGroupInstructions(
      core::blockOn(groups::listGroupInstructions(kOwnedGroup)));
  ASSERT_TRUE(read.instructions);
  std::vector<groups::GroupInstruction> rows = *read.instructions;
  std::set<std::string> botNames;
  for (const auto& row : rows) botNames.insert(row.botName);
  EXPECT_EQ(botNames.size(), 3u);
  ASSERT_GE(rows.size(), 3u);
  std::rotate(rows.begin(), rows.end() - 1, rows.end());
  const auto sorted = groups::readSettingAnswer(core::blockOn(
      groups::changeGroupInstructionSort(kOwnedGroup, groups::instructionSortText(kOwnedGroup, rows))));
  ASSERT_TRUE(sorted && sorted->ok());
  const proto::GroupBotResponse after = bots();
  ASSERT_EQ(after.instruction_size(), static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(after.instruction(static_cast<int>(i)).id(), rows[i].id) << i;
  }
}

}  // namespace
