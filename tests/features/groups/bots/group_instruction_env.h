// The instruction settings page over three bots' instructions A, B and C of the group.
#pragma once

#include "features/composer/instruction_list.h"
#include "features/groups/views/group_instruction_page.h"
#include "tests/features/groups/bots/group_bots_env.h"

namespace groupbots {

// Stores three bots with one instruction each, A (101), B (102) and C (103), and gives tests the
// page's order, the composer's order and the order last sent, so the three can be compared. open()
// has to come before shownNames(), which reads the placed page.
class GroupInstructionTest : public GroupBotsTest {
 protected:
  void SetUp() override {
    GroupBotsTest::SetUp();
    if (IsSkipped()) return;
    lists_->putGroupBots(kGroup,
                         {groupBot("b1", "天气小助手"), groupBot("b2", "翻译官"),
                          groupBot("b3", "代码助手")},
                         {groupInstruction(101, "b1", "天气小助手", "A"),
                          groupInstruction(102, "b2", "翻译官", "B"),
                          groupInstruction(103, "b3", "代码助手", "C")},
                         {});
  }

  groups::GroupInstructionSettingsPage* open() {
    // Counted before the page is placed, so the wait below needs a request made by this page. It
    // also needs a third row, so open() does not fit a shorter list.
    const std::size_t loads = requestsTo(standin::kGroupInstructionListEndpoint);
    page_ = place(Gtk::make_managed<groups::GroupInstructionSettingsPage>(*container_, kGroup));
    EXPECT_TRUE(waitFor([&] {
      return requestsTo(standin::kGroupInstructionListEndpoint) > loads && page_->rowWidget(2);
    }));
    uitest::settle();
    return page_;
  }
  std::vector<std::string> shownNames() {
    std::vector<std::string> names;
    for (const auto& i : page_->instructions()) names.push_back(i.name);
    return names;
  }
  std::vector<std::string> composerNames() {
    std::vector<std::string> names;
    for (const auto& i : container_->get(composer::instructionListProvider, kGroup)->get()) {
      names.push_back(i.name());
    }
    return names;
  }
  // The sort text sent last, as (instruction id, weight) pairs.
  std::vector<std::pair<std::string, std::string>> sentOrder() {
    std::vector<std::pair<std::string, std::string>> order;
    const nlohmann::json body = lastJson(standin::kGroupInstructionSortEndpoint);
    // No usable sort request yields an empty order, which then fails the caller's comparison.
    if (!body.is_object() || !body.contains("sort")) return order;
    EXPECT_EQ(body.value("groupId", ""), kGroup);
    // The body carries the order as JSON text inside a JSON string, so it is parsed a second time.
    // Ids and weights are read as strings; a number there would make value() throw.
    for (const auto& e : nlohmann::json::parse(body["sort"].get<std::string>())) {
      EXPECT_EQ(e.value("groupId", ""), kGroup);
      order.emplace_back(e.value("instructionId", ""), e.value("sort", ""));
    }
    return order;
  }

  groups::GroupInstructionSettingsPage* page_ = nullptr;
};

}  // namespace groupbots
