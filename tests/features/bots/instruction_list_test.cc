// The instruction list and its editor against the stand-in, real widgets under Xvfb.
#include "tests/features/bots/console_lists_env.h"

namespace botstest {
namespace {

using bots::BotInstructionEditor;
using bots::BotInstructionListPage;

class InstructionListTest : public ConsoleListsEnv {
 protected:
  // Six records are put, and a card's index is its place here, not its id: index 4 is id 6,
  // without a type, and index 5 is id 5. Being hidden is kept as a set of ids beside the records,
  // so id 5 is marked separately.
  void putFive() {
    auto hidden = listInstruction(5, "隐藏的", 5);
    lists_->putBotInstructions(kListBot, {listInstruction(1, "天气", 1, "查询天气"),
                                          listInstruction(2, "直发", 2), listInstruction(3, "旧的", 3),
                                          listInstruction(4, "四号", 4), listInstruction(6, "无类型", std::nullopt),
                                          hidden});
    lists_->botLists().hiddenInstructions->insert(5);
  }
  // Looks the dialog up at each call and gives null once it has closed, so tests ask again after a
  // save instead of keeping the pointer.
  BotInstructionEditor* editor() { return openDialog<BotInstructionEditor>(); }
};

TEST_F(InstructionListTest, CardsShowTypesTheHiddenBadgeAndTheEditControls) {
  putFive();
  BotInstructionListPage* page = openInstructions();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->instructions().size(), 6u);
  // Types 1, 2 and 5 have names of their own; 3, 4 and a missing type all read "未知".
  const struct {
    int index;
    const char* meta;
  } metas[] = {{0, "类型: 普通指令 | ID: 1"}, {1, "类型: 直发指令 | ID: 2"},
               {2, "类型: 未知 | ID: 3"},     {3, "类型: 未知 | ID: 4"},
               {4, "类型: 未知 | ID: 6"},     {5, "类型: 自定义输入指令 | ID: 5"}};
  for (const auto& m : metas) {
    // Stops the test before the next line dereferences a card that isn't there.
    ASSERT_NE(card(*page, m.index), nullptr) << m.index;
    EXPECT_NE(uitest::findLabel(*card(*page, m.index), m.meta), nullptr) << m.meta;
  }
  EXPECT_NE(uitest::findLabel(*card(*page, 0), "查询天气"), nullptr);
  EXPECT_NE(uitest::findLabel(*card(*page, 5), "已隐藏"), nullptr);
  EXPECT_EQ(uitest::findLabel(*card(*page, 0), "已隐藏"), nullptr);
  EXPECT_EQ(uitest::findButton(*card(*page, 0), "隐藏"), nullptr);
  // The handle is part of the card outside edit mode too, just not visible, whereas the "隐藏"
  // button can't be found at all.
  EXPECT_FALSE(uitest::findByClass(*card(*page, 0), "bots-list-handle")->get_visible());
  uitest::writeSnapshot(*page, "bots/instruction_list_light", 0xFFFFFFFF);

  click(*page, "操作");
  EXPECT_TRUE(page->editMode());
  EXPECT_NE(uitest::findButton(*page, "完成"), nullptr);
  EXPECT_NE(uitest::findLabel(*card(*page, 5), "已隐藏"), nullptr);
  EXPECT_NE(uitest::findButton(*card(*page, 5), "取消隐藏"), nullptr);
  EXPECT_NE(uitest::findButton(*card(*page, 0), "隐藏"), nullptr);
  EXPECT_TRUE(uitest::findByClass(*card(*page, 0), "bots-list-handle")->get_visible());
  uitest::writeSnapshot(*page, "bots/instruction_list_edit_light", 0xFFFFFFFF);
  useDark();
  uitest::writeSnapshot(*page, "bots/instruction_list_edit_dark", 0xFF111827);
  click(*page, "完成");
  uitest::writeSnapshot(*page, "bots/instruction_list_dark", 0xFF111827);
  // Puts the light palette back, so the dark one isn't carried into what runs next.
  uitest::usePalette(ui::ChatThemeMode::light);
}

TEST_F(InstructionListTest, AnEmptyListShowsTheEmptyViewInBothModes) {
  BotInstructionListPage* page = openInstructions();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->body(), bots::ConsoleListPage::Body::empty);
  EXPECT_NE(uitest::findLabel(*page, "暂无指令"), nullptr);
  click(*page, "操作");
  EXPECT_EQ(page->body(), bots::ConsoleListPage::Body::empty);
  // is_visible() asks the parents as well, so the hint must sit in a part of the page that is
  // itself shown.
  EXPECT_TRUE(uitest::findLabel(*page, "点击上方「添加」按钮添加指令")->is_visible());
}

TEST_F(InstructionListTest, HideShowAndDeleteSendTheWholeRecordWithTheirFlag) {
  putFive();
  BotInstructionListPage* page = openInstructions();
  ASSERT_NE(page, nullptr);
  page->setEditMode(true);
  // Read after the page has loaded, so that any growth comes from the change below.
  const std::size_t loads = requestCount(standin::kInstructionWebListEndpoint);

  click(*card(*page, 0), "隐藏");
  ASSERT_TRUE(waitFor([&] { return toasted("已隐藏"); }));
  nlohmann::json sent = lastBody(standin::kInstructionEditEndpoint);
  // The edit carries every field of the record and not just the changed one; comparing the whole
  // object also catches a field too many.
  EXPECT_EQ(sent, nlohmann::json({{"id", 1}, {"botId", kListBot}, {"name", "天气"},
                                  {"desc", "查询天气"}, {"type", 1}, {"defaultText", "默认天气"},
                                  {"hintText", "提示天气"}, {"hidden", 1}}));
  ASSERT_TRUE(settled(*page));
  EXPECT_GT(requestCount(standin::kInstructionWebListEndpoint), loads);
  EXPECT_EQ(bots::recordIntOr(page->instructions()[0], "hidden", 0), 1);

  // Showing again; an instruction without a type sends type 1.
  click(*card(*page, 4), "隐藏");
  ASSERT_TRUE(settled(*page));
  EXPECT_EQ(lastBody(standin::kInstructionEditEndpoint).at("type"), 1);
  click(*card(*page, 5), "取消隐藏");
  ASSERT_TRUE(waitFor([&] { return toasted("已取消隐藏"); }));
  sent = lastBody(standin::kInstructionEditEndpoint);
  EXPECT_EQ(sent.at("hidden"), 0);
  // The two flags go out separately: hiding or showing sends `hidden`, deleting sends `delFlag`.
  EXPECT_FALSE(sent.contains("delFlag"));
  ASSERT_TRUE(settled(*page));

  // Delete: cancelling sends nothing, confirming sends the record with delFlag.
  const std::size_t edits = requestCount(standin::kInstructionEditEndpoint);
  uitest::clickMiddle(*uitest::findByClass(*card(*page, 1), "bots-list-delete"));
  answerConfirm("取消");
  EXPECT_EQ(requestCount(standin::kInstructionEditEndpoint), edits);
  uitest::clickMiddle(*uitest::findByClass(*card(*page, 1), "bots-list-delete"));
  // The confirmation opens on top of what is already there, so the count must reach two before the
  // last dialog can be taken for it.
  ASSERT_TRUE(waitFor([&] { return openDialogCount() >= 2; }));
  EXPECT_NE(uitest::findLabel(*ui::openDialogs(*page_).back()->content(),
                              "确定删除指令「直发」吗？此操作不可逆！"),
            nullptr);
  answerConfirm("确认");
  ASSERT_TRUE(waitFor([&] { return toasted("删除成功"); }));
  sent = lastBody(standin::kInstructionEditEndpoint);
  EXPECT_EQ(sent.at("delFlag"), 1);
  EXPECT_EQ(sent.at("name"), "直发");
  EXPECT_EQ(sent.at("type"), 2);
  EXPECT_FALSE(sent.contains("hidden"));
  ASSERT_TRUE(settled(*page));
  EXPECT_EQ(page->instructions().size(), 5u);
  // "天气" and "无类型" were hidden above and are still in the composer's list; the deleted "直发" is the
  // one name gone, and the order is that of the cards.
  EXPECT_EQ(composerInstructionNames(),
            (std::vector<std::string>{"天气", "旧的", "四号", "无类型", "隐藏的"}));
}

TEST_F(InstructionListTest, RefusedChangesToastAndKeepTheList) {
  putFive();
  BotInstructionListPage* page = openInstructions();
  ASSERT_NE(page, nullptr);
  page->setEditMode(true);
  // A message in the answer is toasted as it is. Without one, whether the code is 0, the status is
  // 500 or the body is no JSON, the toast is the general text for that action.
  const struct {
    const char* what;
    int status;
    const char* body;
    const char* toast;
  } cases[] = {
      {"hide", 200, R"({"code":0})", "操作失败"},
      {"hide", 200, R"({"code":0,"msg":"没有权限"})", "没有权限"},
      {"hide", 500, "", "操作失败"},
      {"delete", 200, "not json", "删除失败"},
      {"delete", 200, R"({"code":-1,"msg":"指令使用中"})", "指令使用中"},
  };
  for (const auto& c : cases) {
    console_->failWithBody(standin::kInstructionEditEndpoint, c.status, c.body);
    // Clears what an earlier case left behind: the first and third cases expect the same toast, so
    // an old one could pass for the new.
    overlay_->closeAll();
    const std::size_t loads = requestCount(standin::kInstructionWebListEndpoint);
    const std::size_t edits = requestCount(standin::kInstructionEditEndpoint);
    if (std::string(c.what) == "hide") {
      click(*card(*page, 0), "隐藏");
    } else {
      uitest::clickMiddle(*uitest::findByClass(*card(*page, 0), "bots-list-delete"));
      answerConfirm("确认");
    }
    // The request being counted doesn't mean that its answer has been handled, so the wait also
    // lasts until the loading cover is gone.
    ASSERT_TRUE(waitFor([&] {
      return requestCount(standin::kInstructionEditEndpoint) > edits && !overlay_->loadingShown();
    }));
    EXPECT_TRUE(toasted(c.toast)) << c.body << " / " << testing::PrintToString(toasts());
    ASSERT_TRUE(settled(*page));
    // A refused change leaves the list as it was, so there is nothing to load again.
    EXPECT_EQ(requestCount(standin::kInstructionWebListEndpoint), loads) << c.body;
    EXPECT_EQ(page->instructions().size(), 6u);
  }
}

TEST_F(InstructionListTest, ReorderSendsEveryEntryAndAFailureBringsBackTheServersOrder) {
  lists_->putBotInstructions(kListBot, {listInstruction(1, "甲", 1), listInstruction(2, "乙", 1),
                                        listInstruction(3, "丙", 1)});
  BotInstructionListPage* page = openInstructions();
  ASSERT_NE(page, nullptr);
  page->setEditMode(true);
  const std::size_t loads = requestCount(standin::kInstructionWebListEndpoint);
  // Moves the entry at index 2 to index 0, so 甲, 乙, 丙 becomes 丙, 甲, 乙. The request numbers all
  // three from 1 in the new order, the unmoved ones included.
  page->reorder(2, 0);
  ASSERT_TRUE(waitFor([&] { return requestCount(standin::kInstructionSortEndpoint) == 1; }));
  EXPECT_EQ(lastBody(standin::kInstructionSortEndpoint),
            nlohmann::json::parse(R"([{"id":3,"sort":1},{"id":1,"sort":2},{"id":2,"sort":3}])"));
  ASSERT_TRUE(settled(*page));
  EXPECT_TRUE(toasts().empty());
  // Success is silent: the page keeps the order it already shows and asks for no list.
  EXPECT_EQ(requestCount(standin::kInstructionWebListEndpoint), loads);
  EXPECT_EQ(composerInstructionNames(), (std::vector<std::string>{"丙", "甲", "乙"}));

  const struct {
    int status;
    const char* body;
    const char* toast;
  } failures[] = {{200, R"({"code":0,"msg":"排序太频繁"})", "排序太频繁"},
                  {200, R"({"code":0})", "排序失败"},
                  {500, "", "排序失败"}};
  for (const auto& f : failures) {
    console_->failWithBody(standin::kInstructionSortEndpoint, f.status, f.body);
    // The last two failures share the toast "排序失败", so the earlier one has to go first.
    overlay_->closeAll();
    const std::size_t before = requestCount(standin::kInstructionWebListEndpoint);
    page->reorder(0, 2);
    // Checked without waiting: the entry has moved on the page before the server has answered.
    EXPECT_EQ(bots::recordText(page->instructions()[2], "name"), "丙");
    EXPECT_TRUE(waitFor([&] { return toasted(f.toast); })) << f.body;
    ASSERT_TRUE(waitFor([&] {
      return requestCount(standin::kInstructionWebListEndpoint) > before && !page->loading();
    }));
    // The reload undoes the move, so 丙 is first again and the next case starts from the same
    // order.
    EXPECT_EQ(bots::recordText(page->instructions()[0], "name"), "丙") << f.body;
  }
}

TEST_F(InstructionListTest, AddingSavesTrimmedNamesAndShowsTheReloadedList) {
  BotInstructionListPage* page = openInstructions();
  ASSERT_NE(page, nullptr);
  click(*page, "添加");
  BotInstructionEditor* e = editor();
  ASSERT_NE(e, nullptr);
  EXPECT_NE(uitest::findLabel(*e, "添加指令"), nullptr);
  // A new instruction starts with a type that has the default text and hint fields; choosing
  // "直发指令" would hide them.
  EXPECT_TRUE(e->extraFieldsShown());
  uitest::writeSnapshot(*e, "bots/instruction_editor_light", 0xFFFFFFFF);
  useDark();
  uitest::writeSnapshot(*e, "bots/instruction_editor_dark", 0xFF111827);
  uitest::usePalette(ui::ChatThemeMode::light);

  // Nothing but spaces is no name.
  e->nameField().set_text("   ");
  click(*e, "确认");
  EXPECT_TRUE(waitFor([&] { return toasted("请输入指令名称"); }));
  // The blank name is caught in the editor, before anything is sent.
  EXPECT_EQ(requestCount(standin::kInstructionCreateEndpoint), 0u);

  e->nameField().set_text("  天气  ");
  e->descField().set_text(" 查城市天气 ");
  e->defaultField().set_text(" 北京 ");
  e->hintField().set_text("  城市名 ");
  // A second press while the answer is out sends nothing more.
  console_->setDelay(standin::kInstructionCreateEndpoint, std::chrono::milliseconds(3000));
  click(*e, "确认");
  // The second press counts as a repeat once the first is being saved; the 3 second delay keeps
  // that state long enough to press again.
  ASSERT_TRUE(waitFor([&] { return e->saving(); }));
  click(*e, "确认");
  ASSERT_TRUE(waitFor([&] { return toasted("保存成功"); }));
  EXPECT_EQ(requestCount(standin::kInstructionCreateEndpoint), 1u);
  // Name and description lose their outer spaces, while the default text and the hint go out
  // exactly as typed.
  EXPECT_EQ(lastBody(standin::kInstructionCreateEndpoint),
            nlohmann::json({{"botId", kListBot}, {"name", "天气"}, {"desc", "查城市天气"},
                            {"type", 1}, {"defaultText", " 北京 "}, {"hintText", "  城市名 "}}));
  // The editor closes and the page reloads after the toast, so both are awaited before the cards
  // are read.
  ASSERT_TRUE(waitFor([&] { return editor() == nullptr && !page->loading(); }));
  ASSERT_EQ(page->instructions().size(), 1u);
  EXPECT_NE(uitest::findLabel(*card(*page, 0), "天气"), nullptr);
  EXPECT_EQ(composerInstructionNames(), (std::vector<std::string>{"天气"}));
}

TEST_F(InstructionListTest, EditingKeepsTypesItOffersAndSendsHiddenFieldsAsTyped) {
  // Id 3 has a type the chooser doesn't offer. The record named "直发" is of type 1, so switching it
  // to 2 below is a real change.
  lists_->putBotInstructions(kListBot, {listInstruction(3, "旧的", 3), listInstruction(2, "直发", 1)});
  BotInstructionListPage* page = openInstructions();
  ASSERT_NE(page, nullptr);

  // A tap on the card opens its editor; type 3 starts as 1 and saves as 1.
  uitest::clickMiddle(*uitest::findLabel(*card(*page, 0), "旧的"));
  BotInstructionEditor* e = editor();
  ASSERT_NE(e, nullptr);
  EXPECT_NE(uitest::findLabel(*e, "编辑指令"), nullptr);
  EXPECT_EQ(e->typeChooser().get_active_text(), "普通指令");
  click(*e, "确认");
  // Nothing was edited, yet the saved type becomes 1, because the editor sends what its chooser
  // shows and not the stored 3.
  ASSERT_TRUE(waitFor([&] { return requestCount(standin::kInstructionEditEndpoint) == 1; }));
  nlohmann::json sent = lastBody(standin::kInstructionEditEndpoint);
  EXPECT_EQ(sent.at("type"), 1);
  EXPECT_EQ(sent.at("id"), 3);
  EXPECT_FALSE(sent.contains("hidden"));
  EXPECT_FALSE(sent.contains("delFlag"));
  ASSERT_TRUE(waitFor([&] { return editor() == nullptr && !page->loading(); }));

  // "直发指令" hides the two fields, whose text still goes out; a refusal keeps the editor.
  // This time from the keyboard: Enter on the focused card.
  card(*page, 1)->grab_focus();
  // The key goes to the window, which hands it to the focused widget, so Enter means nothing here
  // unless the card has the focus.
  ASSERT_TRUE(card(*page, 1)->is_focus());
  uitest::pressKey(*window_, GDK_KEY_Return);
  ASSERT_TRUE(waitFor([&] { return editor() != nullptr; }));
  // The first editor closed after its save, so the old pointer must be replaced.
  e = editor();
  ASSERT_NE(e, nullptr);
  // The chooser's entries are keyed by the type number as text.
  e->typeChooser().set_active_id("2");
  EXPECT_FALSE(e->extraFieldsShown());
  EXPECT_FALSE(e->defaultField().is_visible());
  console_->failWithCode(standin::kInstructionEditEndpoint, 0, "名称重复");
  click(*e, "确认");
  ASSERT_TRUE(waitFor([&] { return toasted("名称重复"); }));
  ASSERT_NE(editor(), nullptr);
  // This failure has no message, so the general "保存失败" is toasted where the refusal before it
  // showed its own text.
  console_->failWithBody(standin::kInstructionEditEndpoint, 500, "");
  click(*editor(), "确认");
  ASSERT_TRUE(waitFor([&] { return toasted("保存失败"); }));
  ASSERT_NE(editor(), nullptr);
  // Two failed saves have left the editor open with the user's choice still in it, ready for
  // another try.
  EXPECT_EQ(editor()->typeChooser().get_active_text(), "直发指令");
  sent = lastBody(standin::kInstructionEditEndpoint);
  EXPECT_EQ(sent.at("type"), 2);
  // The text of a hidden field is still part of the record, so switching the type doesn't lose it.
  EXPECT_EQ(sent.at("defaultText"), "默认直发");
  EXPECT_EQ(sent.at("hintText"), "提示直发");

  // "取消" sends nothing.
  const std::size_t edits = requestCount(standin::kInstructionEditEndpoint);
  click(*editor(), "取消");
  ASSERT_TRUE(waitFor([&] { return editor() == nullptr; }));
  EXPECT_EQ(requestCount(standin::kInstructionEditEndpoint), edits);
}

}  // namespace
}  // namespace botstest
