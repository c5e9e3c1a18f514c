// The instruction and menu lists of the demo service `make run` starts, reached from a
// bot's developer settings through the slots start-up fills; what they save is what the
// bot's chat reads for its composer.
#include "features/bots/install.h"
#include "features/bots/views/developer_settings_page.h"
#include "features/composer/composer_lists_api.h"
#include "tests/features/bots/console_lists_env.h"
#include "tests/support/demo_data.h"

namespace botstest {
namespace {

class DemoListsTest : public BotsEnv {
 protected:
  void SetUp() override {
    BotsEnv::SetUp();
    if (IsSkipped()) return;
    standin::installDemoData(*service_);
    bots::install();
  }
  nlohmann::json assistant() const { return {{"botId", "300007"}, {"nickname", "智能助手"}}; }
  std::vector<std::string> composerInstructions() {
    const proto::InstructionListResponse answer = core::blockOn(composer::listInstructions("300007"));
    std::vector<std::string> names;
    for (const auto& i : answer.instructions()) names.push_back(i.name());
    return names;
  }
};

TEST_F(DemoListsTest, InstructionsAddedFromTheDeveloperSettingsReachTheComposer) {
  bots::openBotDeveloperSettings(*page_, assistant());
  auto* settings = openDialog<bots::BotDeveloperSettingsPage>();
  ASSERT_NE(settings, nullptr);
  settings->openInstructionList();  // the card "管理指令"
  ASSERT_TRUE(waitFor([&] { return openDialog<bots::BotDeveloperSettingsPage>() == nullptr; }));
  auto* page = openDialog<bots::BotInstructionListPage>();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(waitFor([&] { return !page->loading(); }));
  ASSERT_EQ(page->instructions().size(), 5u);
  // The hidden demo instruction is left out of the chat's list.
  EXPECT_EQ(composerInstructions(),
            (std::vector<std::string>{"提问", "今日总结", "旧版查询", "填写需求"}));

  click(*page, "添加");
  auto* editor = openDialog<bots::BotInstructionEditor>();
  ASSERT_NE(editor, nullptr);
  editor->nameField().set_text("翻译");
  click(*editor, "确认");
  ASSERT_TRUE(waitFor([&] { return page->instructions().size() == 6u && !page->loading(); }));
  EXPECT_EQ(composerInstructions().back(), "翻译");
}

TEST_F(DemoListsTest, MenusOfTheDemoAssistantOpenFromTheDeveloperSettings) {
  bots::openBotDeveloperSettings(*page_, assistant());
  auto* settings = openDialog<bots::BotDeveloperSettingsPage>();
  ASSERT_NE(settings, nullptr);
  settings->openMenuList();  // the card "管理快捷菜单"
  ASSERT_TRUE(waitFor([&] { return openDialog<bots::BotMenuListPage>() != nullptr; }));
  auto* page = openDialog<bots::BotMenuListPage>();
  ASSERT_TRUE(waitFor([&] { return !page->loading(); }));
  ASSERT_EQ(page->menus().size(), 5u);
  EXPECT_EQ(bots::menuIdText(page->menus()[3]), bots::recordText(page->menus()[3], "id"));
  page->setEditMode(true);
  page->reorder(4, 0);
  ASSERT_TRUE(waitFor([&] {
    return !service_->requestsTo(standin::kMenuSortEndpoint).empty() && !overlay_->loadingShown();
  }));
  const proto::MenuListResponse menus = core::blockOn(composer::listMenus("300007"));
  ASSERT_EQ(menus.menus_size(), 5);
  EXPECT_EQ(menus.menus(0).name(), "实验功能");
}

}  // namespace
}  // namespace botstest
