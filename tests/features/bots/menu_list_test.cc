// The quick-menu list and its editor against the stand-in (web API host), real widgets
// under Xvfb with the real clipboard.
#include "tests/features/bots/console_lists_env.h"

namespace botstest {
namespace {

using bots::BotMenuEditor;
using bots::BotMenuListPage;

class MenuListTest : public ConsoleListsEnv {
 protected:
  // Five entries for the branches the tests need: types 1 to 3, an unlisted type 4 and no type at
  // all. Entry 12 carries action 9, which the editor does not offer, and entry 13 has an empty
  // menuId. Seed before openMenus(), because the page is expected to hold all five as soon as it
  // is open.
  void putMenus() {
    lists_->putBotMenus(kListBot, {listMenu(11, "今日天气", 1, "m-today"),
                                   listMenu(12, "推送提醒", 2, "m-remind", 9, "保留参数"),
                                   listMenu(13, "城市", 3, "", 1, "北京#上海"),
                                   listMenu(14, "新类型", 4, "m-new"),
                                   listMenu(15, "无类型", std::nullopt, "m-none", 7)});
  }
  BotMenuEditor* editor() { return openDialog<BotMenuEditor>(); }
  std::vector<std::string> composerMenuNames() const {
    std::vector<std::string> names;
    for (const auto& m : (*lists_->botLists().menus)[kListBot]) names.push_back(m.name());
    return names;
  }
};

TEST_F(MenuListTest, CardsShowTypesAndIdsAndATapOnTheIdCopiesIt) {
  putMenus();
  BotMenuListPage* page = openMenus();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->menus().size(), 5u);
  // Row 2 has no menuId, so its numeric id 13 stands in for it. Type 4 and a missing type both
  // read 未知.
  const struct {
    int index;
    const char* meta;
    const char* id;
  } rows[] = {{0, "类型: 普通按钮 | ID: ", "m-today"}, {1, "类型: 选中按钮 | ID: ", "m-remind"},
              {2, "类型: 下拉选择 | ID: ", "13"},      {3, "类型: 未知 | ID: ", "m-new"},
              {4, "类型: 未知 | ID: ", "m-none"}};
  for (const auto& r : rows) {
    ASSERT_NE(card(*page, r.index), nullptr);
    EXPECT_NE(uitest::findLabel(*card(*page, r.index), r.meta), nullptr) << r.meta;
    EXPECT_NE(uitest::findLabel(*card(*page, r.index), r.id), nullptr) << r.id;
  }
  uitest::writeSnapshot(*page, "bots/menu_list_light", 0xFFFFFFFF);

  // The numeric id of an entry without menuId, copied without opening the editor.
  uitest::clickMiddle(*uitest::findLabel(*card(*page, 2), "13"));
  ASSERT_TRUE(waitFor([&] { return toasted("ID已复制"); }));
  EXPECT_EQ(clipboardText(), "13");
  // The tap must end at the id; if it also reached the card, the editor would open over the list.
  EXPECT_EQ(editor(), nullptr);
  // The next copy shows the same text, so the old toast has to go or the wait below would succeed
  // at once.
  overlay_->closeAll();
  uitest::clickMiddle(*uitest::findByClass(*card(*page, 0), "bots-menu-id-box"));
  ASSERT_TRUE(waitFor([&] { return toasted("ID已复制"); }));
  EXPECT_EQ(clipboardText(), "m-today");
  EXPECT_EQ(editor(), nullptr);

  click(*page, "操作");
  EXPECT_EQ(uitest::findButton(*card(*page, 0), "隐藏"), nullptr);
  EXPECT_NE(uitest::findByClass(*card(*page, 0), "bots-list-delete"), nullptr);
  uitest::writeSnapshot(*page, "bots/menu_list_edit_light", 0xFFFFFFFF);
  useDark();
  uitest::writeSnapshot(*page, "bots/menu_list_edit_dark", 0xFF111827);
  click(*page, "完成");
  uitest::writeSnapshot(*page, "bots/menu_list_dark", 0xFF111827);
  uitest::usePalette(ui::ChatThemeMode::light);

  // A tap elsewhere on the card, in either mode, opens the editor.
  uitest::clickMiddle(*uitest::findLabel(*card(*page, 1), "推送提醒"));
  ASSERT_NE(editor(), nullptr);
  EXPECT_NE(uitest::findLabel(*editor(), "编辑菜单"), nullptr);
}

// The steps build on each other: the reorder part counts on entry 12 having been deleted, which
// leaves 11, 13, 14 and 15 in that order.
TEST_F(MenuListTest, DeleteAsksFirstAndReorderRefusalsReload) {
  putMenus();
  BotMenuListPage* page = openMenus();
  ASSERT_NE(page, nullptr);
  page->setEditMode(true);
  uitest::clickMiddle(*uitest::findByClass(*card(*page, 1), "bots-list-delete"));
  // The list page is itself a dialog, so the question is open once there are two, and it is the
  // last one in the stack.
  ASSERT_TRUE(waitFor([&] { return openDialogCount() >= 2; }));
  EXPECT_NE(uitest::findLabel(*ui::openDialogs(*page_).back()->content(), "确定删除菜单「推送提醒」吗？"),
            nullptr);
  answerConfirm("取消");
  EXPECT_EQ(requestCount(standin::kMenuDeleteEndpoint), 0u);

  // Code 0 is a refusal here. It comes without a message, so the page falls back to its own text,
  // and the list must keep all five entries.
  console_->failWithCode(standin::kMenuDeleteEndpoint, 0);
  uitest::clickMiddle(*uitest::findByClass(*card(*page, 1), "bots-list-delete"));
  answerConfirm("确认");
  ASSERT_TRUE(waitFor([&] { return toasted("删除失败"); }));
  EXPECT_EQ(page->menus().size(), 5u);
  console_->clearFailures();
  uitest::clickMiddle(*uitest::findByClass(*card(*page, 1), "bots-list-delete"));
  answerConfirm("确认");
  ASSERT_TRUE(waitFor([&] { return toasted("删除成功"); }));
  // The numeric id goes out, not the menuId "m-remind" that the card displays.
  EXPECT_EQ(lastBody(standin::kMenuDeleteEndpoint), nlohmann::json({{"id", 12}}));
  ASSERT_TRUE(settled(*page));
  EXPECT_EQ(page->menus().size(), 4u);
  EXPECT_EQ(composerMenuNames(), (std::vector<std::string>{"今日天气", "城市", "新类型", "无类型"}));

  // A successful reorder: no message, no reload; the composer's order follows.
  const std::size_t loads = requestCount(standin::kMenuWebListEndpoint);
  // Removes the deletion's toast; otherwise the check for no toasts at all could not hold.
  overlay_->closeAll();
  // Moves the last of the four to the front: 11, 13, 14, 15 becomes 15, 11, 13, 14. The whole list
  // is sent, with sort numbers counted anew from 1, not just the entry that moved.
  page->reorder(3, 0);
  ASSERT_TRUE(waitFor([&] { return requestCount(standin::kMenuSortEndpoint) == 1; }));
  ASSERT_TRUE(settled(*page));
  EXPECT_EQ(lastBody(standin::kMenuSortEndpoint),
            nlohmann::json::parse(
                R"([{"id":15,"sort":1},{"id":11,"sort":2},{"id":13,"sort":3},{"id":14,"sort":4}])"));
  EXPECT_TRUE(toasts().empty());
  EXPECT_EQ(requestCount(standin::kMenuWebListEndpoint), loads);
  EXPECT_EQ(composerMenuNames(), (std::vector<std::string>{"无类型", "今日天气", "城市", "新类型"}));

  // This refusal brings its own message, which is shown in place of a built-in text.
  console_->failWithCode(standin::kMenuSortEndpoint, 0, "菜单已变更");
  page->reorder(0, 3);
  ASSERT_TRUE(waitFor([&] { return toasted("菜单已变更"); }));
  // The request count rises while the answer is still on its way, so loading() must have ended too
  // before the rows are read.
  ASSERT_TRUE(waitFor([&] {
    return requestCount(standin::kMenuWebListEndpoint) > loads && !page->loading();
  }));
  // The refused move would have put 15 last; the reload restores the stored order with 15 first.
  EXPECT_EQ(bots::recordText(page->menus()[0], "name"), "无类型");
}

// No menus are seeded, so the single entry at the end can only be the one saved here.
TEST_F(MenuListTest, EditorChecksRunInOrderAndSendActionAndParamWhateverTheType) {
  BotMenuListPage* page = openMenus();
  ASSERT_NE(page, nullptr);
  click(*page, "添加");
  BotMenuEditor* e = editor();
  ASSERT_NE(e, nullptr);
  EXPECT_NE(uitest::findLabel(*e, "添加菜单"), nullptr);
  EXPECT_TRUE(e->actionShown());
  EXPECT_FALSE(e->paramShown());

  // Each row leaves one needed field blank, using spaces to show that these do not count as input.
  // A drop-down needs its options whatever the action, while a plain button needs a param only
  // with action 2, the link.
  const struct {
    const char* name;
    const char* type;
    const char* action;
    const char* param;
    const char* toast;
  } refusals[] = {
      {"  ", "1", "1", "", "请输入菜单名称"},
      {"城市", "3", "1", "   ", "请输入下拉选项"},
      {"官网", "1", "2", " ", "请输入链接地址"},
  };
  for (const auto& r : refusals) {
    overlay_->closeAll();
    e->nameField().set_text(r.name);
    e->typeChooser().set_active_id(r.type);
    e->actionChooser().set_active_id(r.action);
    e->paramField().set_text(r.param);
    click(*e, "确认");
    EXPECT_TRUE(waitFor([&] { return toasted(r.toast); })) << r.toast;
    // The checks run before anything is sent, so a refused form never reaches the endpoint.
    EXPECT_EQ(requestCount(standin::kMenuCreateEndpoint), 0u) << r.toast;
  }
  // The last refusal was a link button: its field is the link address.
  EXPECT_TRUE(e->paramShown());
  EXPECT_EQ(e->paramLabel(), "链接地址");
  uitest::writeSnapshot(*e, "bots/menu_editor_light", 0xFFFFFFFF);
  // The action is still 2 from the last row, yet the label changes to the options: type 3 decides
  // before the action is looked at.
  e->typeChooser().set_active_id("3");
  EXPECT_EQ(e->paramLabel(), "下拉选项");
  EXPECT_FALSE(e->actionShown());
  // The dark picture from a fresh editor: the one above has been pressed.
  click(*e, "取消");
  ASSERT_TRUE(waitFor([&] { return editor() == nullptr; }));
  useDark();
  click(*page, "添加");
  // The earlier pointer belongs to the editor that was just closed, so it has to be fetched again.
  ASSERT_NE(e = editor(), nullptr);
  e->typeChooser().set_active_id("3");
  e->paramField().set_text("北京#上海#天津");
  useDark();
  uitest::writeSnapshot(*e, "bots/menu_editor_dark", 0xFF111827);
  uitest::usePalette(ui::ChatThemeMode::light);

  // An event-push button saves with an empty param; the editor closes and the list reloads.
  e->typeChooser().set_active_id("1");
  e->actionChooser().set_active_id("1");
  e->nameField().set_text(" 帮助 ");
  // Clears the options typed for the picture; the param is sent even while its field is hidden, so
  // they would otherwise go out with the button.
  e->paramField().set_text("");
  click(*e, "确认");
  ASSERT_TRUE(waitFor([&] { return toasted("保存成功"); }));
  // The name was typed with a space on both sides and is sent trimmed. A new entry carries the
  // botId and no id.
  EXPECT_EQ(lastBody(standin::kMenuCreateEndpoint),
            nlohmann::json({{"botId", kListBot}, {"name", "帮助"}, {"type", 1}, {"action", 1},
                            {"param", ""}}));
  ASSERT_TRUE(waitFor([&] { return editor() == nullptr && !page->loading(); }));
  ASSERT_EQ(page->menus().size(), 1u);
  EXPECT_NE(uitest::findLabel(*card(*page, 0), "帮助"), nullptr);
}

TEST_F(MenuListTest, EditingKeepsStoredActionsAndSendsHiddenParams) {
  putMenus();
  BotMenuListPage* page = openMenus();
  ASSERT_NE(page, nullptr);

  // A toggle button sends back its stored action (9, not offered) and param.
  uitest::clickMiddle(*uitest::findLabel(*card(*page, 1), "推送提醒"));
  BotMenuEditor* e = editor();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->menuType(), 2);
  EXPECT_EQ(e->menuAction(), 9);
  EXPECT_FALSE(e->paramShown());
  click(*e, "确认");
  ASSERT_TRUE(waitFor([&] { return requestCount(standin::kMenuEditEndpoint) == 1; }));
  // An edit names the entry by its numeric id and leaves out the botId. Action 9 and the hidden
  // param must survive a save in which nothing was touched.
  EXPECT_EQ(lastBody(standin::kMenuEditEndpoint),
            nlohmann::json({{"id", 12}, {"name", "推送提醒"}, {"type", 2}, {"action", 9},
                            {"param", "保留参数"}}));
  ASSERT_TRUE(waitFor([&] { return editor() == nullptr && !page->loading(); }));

  // A drop-down switched to a toggle hides its options, which still go out; type 4 starts at 1.
  uitest::clickMiddle(*uitest::findLabel(*card(*page, 2), "城市"));
  e = editor();
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(e->paramShown());
  e->typeChooser().set_active_id("2");
  EXPECT_FALSE(e->paramShown());
  // With the save refused, the editor must stay open with its input, and the body that was sent
  // can still be inspected.
  console_->failWithCode(standin::kMenuEditEndpoint, 0);
  click(*e, "确认");
  ASSERT_TRUE(waitFor([&] { return toasted("保存失败"); }));
  ASSERT_NE(editor(), nullptr);
  EXPECT_EQ(lastBody(standin::kMenuEditEndpoint).at("param"), "北京#上海");
  EXPECT_EQ(lastBody(standin::kMenuEditEndpoint).at("type"), 2);
  click(*editor(), "取消");
  ASSERT_TRUE(waitFor([&] { return editor() == nullptr; }));
  console_->clearFailures();

  uitest::clickMiddle(*uitest::findLabel(*card(*page, 3), "新类型"));
  ASSERT_NE(editor(), nullptr);
  // The card calls this entry 未知, but the chooser has no such choice, so the editor falls back to
  // type 1.
  EXPECT_EQ(editor()->menuType(), 1);
  EXPECT_EQ(editor()->typeChooser().get_active_text(), "普通按钮");
}

}  // namespace
}  // namespace botstest
