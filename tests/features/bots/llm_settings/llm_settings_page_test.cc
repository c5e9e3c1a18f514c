// The LLM bot settings page under Xvfb against the stand-in: loading in either answer order,
// the vendor and model choosers, the history count, the save's checks and body, the lists
// and their editors, and what a save does to the chat.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>

#include "core/async/launch.h"
#include "features/agent_cards/llm_params.h"
#include "features/chat/chat_info.h"
#include "tests/features/bots/llm_settings/llm_test_env.h"
#include "ui/common/tap_area.h"

namespace {

using namespace std::chrono_literals;
using llmtest::kBot;

// A test puts a stored setting and the answers into llm_, opens the page, works its widgets and
// then reads the toasts, the number of saves and the last request body. A successful save closes
// the page, so its pointer must be fetched again with openPage() afterwards; a refused one leaves
// it usable. Editors are separate dialogs found by their type.
class LlmSettingsPageTest : public llmtest::LlmEnv {
 protected:
  bots::McpServerEditor* mcpEditor() { return openDialog<bots::McpServerEditor>(); }
  bots::LlmVariableEditor* variableEditor() { return openDialog<bots::LlmVariableEditor>(); }

  // Relies on the chooser's items and page.vendors() sharing their indexes. The name is compared
  // with displayName(), and the first match wins. An ASSERT or FAIL in here leaves only this
  // helper, not the test.
  void pick(bots::LlmBotSettingsPage& page, const std::string& name) {
    auto& chooser = page.vendorChooser();
    for (std::size_t i = 0; i < chooser.itemCount(); ++i) {
      if (page.vendors()[i].displayName() == name) {
        // The list of the last pick may still be closing: a press then would not open it.
        waitFor([&] { return !chooser.listOpen(); });
        chooser.button().clicked();
        ASSERT_TRUE(waitFor([&] { return chooser.listOpen(); }));
        // Activates the entry directly, without a pointer position, so it works for entries
        // scrolled out of view too.
        auto* item = dynamic_cast<ui::TapArea*>(chooser.item(i));
        ASSERT_NE(item, nullptr);
        item->activate();
        uitest::settle();
        return;
      }
    }
    FAIL() << "no vendor " << name;
  }

  // Presses the button and lets the loop settle, but does not wait for the answer. Tests that
  // expect a request wait for saveCount(), and after a success the page may no longer be there.
  void save(bots::LlmBotSettingsPage& page) {
    click(page, "保存");
    uitest::settle();
  }
};

// The values a page shows when the service holds no record: id 0, replies on, everything else off
// or empty. The optional parts, base URL and both lists, are hidden.
TEST_F(LlmSettingsPageTest, NothingStoredStartsEmptyAndAsksForAVendor) {
  auto* page = openPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->settingId(), 0);
  EXPECT_FALSE(page->bigModelSwitch().get_active());
  EXPECT_TRUE(page->replySwitch().get_active());
  EXPECT_EQ(page->llmName(), "");
  EXPECT_EQ(page->vendorChooser().shownText(), "");
  EXPECT_EQ(page->vendorChooser().selectedIndex(), -1);
  EXPECT_TRUE(page->paramValues().empty());
  EXPECT_EQ(page->promptText(), "");
  EXPECT_EQ(page->historyCountField().get_text(), "");
  EXPECT_FALSE(page->baseUrlShown());
  EXPECT_FALSE(page->variablesShown());
  EXPECT_FALSE(page->mcpShown());
  // The service's three vendors and the custom one, icons where given.
  ASSERT_EQ(page->vendorChooser().itemCount(), 4u);
  EXPECT_TRUE(page->vendorChooser().itemHasIcon(0));
  EXPECT_FALSE(page->vendorChooser().itemHasIcon(1)) << "an empty icon leaves the square empty";
  EXPECT_TRUE(page->vendorChooser().itemHasIcon(3));
  // Pressed twice to show that each press gives its own toast and that the check stops before any
  // request is sent.
  save(*page);
  save(*page);
  EXPECT_EQ(toasts(), (std::vector<std::string>{"请选择模型", "请选择模型"}));
  EXPECT_EQ(saveCount(), 0u);
}

// The custom vendor brings one key field and no models, so the model name can only be typed.
TEST_F(LlmSettingsPageTest, TheCustomVendorNeedsABaseUrlAndSavesItAsTyped) {
  auto* page = openPage();
  ASSERT_NE(page, nullptr);
  pick(*page, "自定义");
  EXPECT_EQ(page->llmId(), -1);
  EXPECT_TRUE(page->baseUrlShown());
  EXPECT_EQ(page->paramValues(),
            (std::vector<std::pair<std::string, std::string>>{{"API Key", ""}}));
  EXPECT_TRUE(page->modelOptions().empty());
  EXPECT_FALSE(page->modelSelect().arrow().get_sensitive()) << "no models: the arrow does nothing";
  // Model and key are still empty as well, yet it is the base URL the toast asks for.
  save(*page);
  EXPECT_EQ(toasts().back(), "自定义模型请输入base url");
  EXPECT_EQ(saveCount(), 0u);

  // Three spaces are enough to pass: the check refuses only an empty text, and the value is sent
  // without trimming, as the body below shows.
  type(page->baseUrlField(), "   ");
  type(page->modelSelect().field(), "my-model");
  EXPECT_EQ(page->llmModelName(), "my-model");
  page->paramField("API Key")->set_text("sk-中文");
  page->setPromptText("第一行\n第二行");
  save(*page);
  ASSERT_TRUE(waitFor([&] { return saveCount() == 1; }));
  // Compared as text, so the order of the members matters too. "key" is JSON inside a string,
  // hence its escaped quotes; the lists are the text "[]", and the empty history field is sent as
  // 0.
  EXPECT_EQ(lastSaveBody(),
            R"({"botId":"300007","isBigModel":0,"llmId":-1,"key":"{\"API Key\":\"sk-中文\"}",)"
            R"("prompt":"第一行\n第二行","paramJson":"[]","mcpJson":"[]","llmName":"自定义",)"
            R"("llmModelName":"my-model","llmBaseUrl":"   ","isNeedReply":1,"historyCount":0})");
}

TEST_F(LlmSettingsPageTest, PickingAVendorResetsModelAndKeys) {
  auto* page = openPage();
  ASSERT_NE(page, nullptr);
  pick(*page, "通义千问");
  ASSERT_EQ(page->modelOptions().size(), 3u);
  EXPECT_TRUE(page->modelSelect().arrow().get_sensitive());
  // Focus alone opens the list of models. Index 1 is then the second of the vendor's three.
  page->modelSelect().field().grab_focus();
  uitest::settle();
  ASSERT_TRUE(page->modelSelect().open());
  page->modelSelect().pick(1);
  uitest::settle();
  EXPECT_EQ(page->llmModelName(), "qwen-plus");
  page->paramField("API Key")->set_text("sk-1");
  // The same vendor again empties the model and the key.
  pick(*page, "通义千问");
  EXPECT_EQ(page->llmModelName(), "");
  EXPECT_EQ(page->modelSelect().field().get_text(), "");
  EXPECT_EQ(page->paramField("API Key")->get_text(), "");
  // A parameter named twice gets one field; "null" models offer nothing.
  pick(*page, "深度求索");
  EXPECT_EQ(page->paramValues(),
            (std::vector<std::pair<std::string, std::string>>{{"API Key", ""}, {"Secret", ""}}));
  EXPECT_TRUE(page->modelOptions().empty());
  EXPECT_FALSE(page->baseUrlShown());
  // Missing models offer nothing either.
  pick(*page, "智谱清言");
  EXPECT_TRUE(page->modelOptions().empty());
  EXPECT_EQ(page->vendorChooser().shownText(), "智谱清言");
  // Key fields are masked until revealed.
  Gtk::Entry* key = page->paramField("API Key");
  EXPECT_FALSE(key->get_visibility());
  // The signal's handler expects a button event, so one is built by hand for the left button.
  // Emission is synchronous, so the event can be freed right after it.
  GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
  release->button.button = 1;
  g_signal_emit_by_name(key->gobj(), "icon-release", GTK_ENTRY_ICON_SECONDARY, release);
  gdk_event_free(release);
  EXPECT_TRUE(key->get_visibility());
}

TEST_F(LlmSettingsPageTest, TheHistoryCountKeepsDigitsUpToTwenty) {
  auto* page = openPage();
  ASSERT_NE(page, nullptr);
  struct Case {
    const char* typed;
    const char* shown;
  };
  // A character that is no digit, or that would take the number above 20, is dropped and what
  // stood before it stays. "25" keeps 2, "2a0" loses the a and becomes 20, "0021" stops at 002
  // because 21 is too large, and "199" stops at 19.
  const Case cases[] = {{"25", "2"},     {"20", "20"},  {"2a0", "20"}, {"x", ""},
                        {"0021", "002"}, {"199", "19"}, {"7", "7"}};
  for (const auto& c : cases) {
    // Each case starts from an empty field, so digits of the one before do not count toward the
    // limit.
    page->historyCountField().set_text("");
    type(page->historyCountField(), c.typed);
    EXPECT_EQ(page->historyCountField().get_text(), c.shown) << c.typed;
  }
}

TEST_F(LlmSettingsPageTest, SaveChecksRunInOrderAndReservedOrEmptyKeysStayOut) {
  // The stored count of 30 is above the limit of twenty. Loading shows it unchanged, as the limit
  // in the field applies to typing; it is the save that refuses it.
  llm_->putSetting(kBot, stored({{"llmId", 3},
                                 {"llmName", "智谱清言"},
                                 {"historyCount", 30},
                                 {"key", R"({"API Key":"sk-9","mcp":"m","extra":""})"}}));
  auto* page = openPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->historyCountField().get_text(), "30");
  // "prompt" is missing from the stored key, so its field comes from the vendor's parameters.
  // "extra" is kept from the stored key and gets a field as well.
  EXPECT_EQ(page->paramValues(),
            (std::vector<std::pair<std::string, std::string>>{
                {"API Key", "sk-9"}, {"prompt", ""}, {"mcp", "m"}, {"extra", ""}}));
  page->paramField("prompt")->set_text("p");
  save(*page);
  EXPECT_EQ(toasts().back(), "历史记录条数最大为20");
  EXPECT_EQ(saveCount(), 0u);
  // An empty field passes the check and is stored as 0, which is why the reopened page shows "0"
  // and not an empty field.
  page->historyCountField().set_text("");
  save(*page);
  ASSERT_TRUE(waitFor([&] { return saveCount() == 1; }));
  const auto body = nlohmann::json::parse(lastSaveBody());
  // Of four fields one is sent: "prompt" and "mcp" are reserved names and stay out even with a
  // value, and "extra" is empty.
  EXPECT_EQ(body["key"], R"({"API Key":"sk-9"})");
  EXPECT_EQ(body["historyCount"], 0);
  // The save closed the page. Reopened: every press sends a request, also while one is on
  // its way.
  ASSERT_TRUE(waitFor([&] { return openDialogCount() == 0; }));
  page = openPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->historyCountField().get_text(), "0");
  page->paramField("API Key")->set_text("");
  // The third delay is that of the save's answer; the first two belong to the vendor list and the
  // stored settings.
  llm_->setDelays(0ms, 0ms, 200ms);
  // Both presses land before the loop can deliver the first answer, which closes the page.
  auto* saveButton = dynamic_cast<Gtk::Button*>(uitest::findButton(*page, "保存"));
  ASSERT_NE(saveButton, nullptr);
  // Clicked directly and not through save(), whose settle would turn the loop between the two
  // presses.
  saveButton->clicked();
  saveButton->clicked();
  // One save from before and two from the presses make three. The emptied key field leaves nothing
  // to send, so "key" is an empty object and not an empty text.
  ASSERT_TRUE(waitFor([&] { return saveCount() == 3; }));
  EXPECT_EQ(nlohmann::json::parse(lastSaveBody())["key"], "{}");
}

// Vendors and stored settings are asked for separately, and either may answer first. The page has
// to merge them to the same state both ways.
TEST_F(LlmSettingsPageTest, BothAnswerOrdersGiveTheSamePage) {
  llm_->putSetting(kBot, stored({{"llmId", 2},
                                 {"llmName", "深度求索"},
                                 {"llmModelName", "typed-model"},
                                 {"key", R"({"Old":"o","Secret":"s2","API Key":"k1"})"}}));
  // Holds copies of what a page showed, because each page is closed before the two are compared.
  struct Shown {
    std::vector<std::pair<std::string, std::string>> params;
    std::string vendor, model, shownVendor;
    std::int64_t selectedId;
  };
  std::vector<Shown> pages;
  // In the first round the vendors come at once and the settings 300 ms later, in the second the
  // other way round.
  for (auto [vendors, refInfo] : {std::pair{0ms, 300ms}, std::pair{300ms, 0ms}}) {
    llm_->setDelays(vendors, refInfo);
    auto* page = openPage();
    ASSERT_NE(page, nullptr);
    pages.push_back({page->paramValues(), page->llmName(), page->llmModelName(),
                     page->vendorChooser().shownText(), page->selectedVendor().id});
    // A stored model name stays in the field even though the vendor offers no models to match it
    // with.
    EXPECT_EQ(page->modelSelect().field().get_text(), "typed-model");
    EXPECT_TRUE(page->modelOptions().empty()) << "\"null\" models stay unset";
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
  }
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& p : pages) {
    // The vendor's parameters come first and in its order, filled from the stored key. "Old",
    // which the vendor does not know, goes last although it is stored first.
    EXPECT_EQ(p.params, (std::vector<std::pair<std::string, std::string>>{
                            {"API Key", "k1"}, {"Secret", "s2"}, {"Old", "o"}}));
    EXPECT_EQ(p.vendor, "深度求索");
    EXPECT_EQ(p.model, "typed-model");
    EXPECT_EQ(p.shownVendor, "深度求索");
    EXPECT_EQ(p.selectedId, 2);
  }
}

// Id 99 matches no vendor, so nothing is selected and no models are offered. The name and the key
// fields are then taken from the stored record alone.
TEST_F(LlmSettingsPageTest, AVendorNotInTheListShowsTheStoredName) {
  llm_->putSetting(kBot,
                   stored({{"llmId", 99}, {"llmName", "旧厂商"}, {"key", R"({"Token":"t"})"}}));
  auto* page = openPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->vendorChooser().selectedIndex(), -1);
  EXPECT_EQ(page->vendorChooser().shownText(), "旧厂商");
  EXPECT_TRUE(page->modelOptions().empty());
  EXPECT_EQ(page->paramValues(),
            (std::vector<std::pair<std::string, std::string>>{{"Token", "t"}}));
}

TEST_F(LlmSettingsPageTest, UnreadableStoredTextsLoseNothingElseAndWarnOnce) {
  // Two texts are unreadable in different ways: "key" is valid JSON but an array where an object
  // is needed, and paramJson is no JSON at all. The MCP list beside them is sound and must still
  // load.
  llm_->putSetting(kBot,
                   stored({{"llmId", -1},
                           {"llmName", "自定义"},
                           {"llmBaseUrl", "https://llm.example/v1"},
                           {"key", "[\"sk-secret-in-bad-key\"]"},
                           {"paramJson", "{not json"},
                           {"mcpJson", R"([{"id":"abc","name":"栎桥","config":"{}","more":1}])"}}));
  // Has to exist before the page opens, since the warnings are logged while loading.
  testsupport::LogCapture log;
  auto* page = openPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->baseUrlField().get_text(), "https://llm.example/v1");
  EXPECT_EQ(page->promptText(), "你好 {{city}}");
  ASSERT_EQ(page->mcpEntries().size(), 1u);
  EXPECT_TRUE(page->variables().empty());
  // The unreadable key gives no values, so what is left is the custom vendor's own parameter with
  // an empty field.
  EXPECT_EQ(page->paramValues(),
            (std::vector<std::pair<std::string, std::string>>{{"API Key", ""}}));
  // Two members failed, but the user gets one toast. The log names each member and must not repeat
  // its content.
  EXPECT_EQ(toasts(), (std::vector<std::string>{"部分已保存的设置无法读取"}));
  const std::string lines = log.text();
  EXPECT_NE(lines.find("key"), std::string::npos);
  EXPECT_NE(lines.find("paramJson"), std::string::npos);
  EXPECT_EQ(lines.find("sk-secret-in-bad-key"), std::string::npos);
  // The unknown member of the MCP entry survives a save.
  page->paramField("API Key")->set_text("k");
  save(*page);
  ASSERT_TRUE(waitFor([&] { return saveCount() == 1; }));
  EXPECT_EQ(nlohmann::json::parse(lastSaveBody())["mcpJson"],
            R"([{"id":"abc","name":"栎桥","config":"{}","more":1}])");
}

TEST_F(LlmSettingsPageTest, RefusedLoadsToastAndLeaveThePageUsable) {
  // An answer with code 0 is a refusal, and its message is what the toast shows.
  llm_->answerVendors(0, "厂商列表获取失败");
  llm_->answerRefInfo(0, "设置获取失败");
  auto* page = openPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->vendorChooser().itemCount(), 0u) << "not even the custom vendor";
  // Sorted before comparing, because the order in which the two answers arrive is not fixed.
  auto t = toasts();
  std::sort(t.begin(), t.end());
  EXPECT_EQ(t, (std::vector<std::string>{"厂商列表获取失败", "设置获取失败"}));
}

TEST_F(LlmSettingsPageTest, ListsEditAndHighlightTheirOwnRows) {
  // The second variable has no type and the second MCP entry no configuration, so the editors
  // below have to cope with missing members.
  llm_->putSetting(
      kBot,
      stored(
          {{"paramJson",
            R"([{"id":"aaa","name":"city","label":"城市","type":"select","options":"北京#上海"},)"
            R"({"id":"bbb","name":"who","label":"称呼"}])"},
           {"mcpJson", R"([{"id":"m1","name":"一号","config":"{}"},{"id":"m2","name":"二号"}])"}}));
  auto* page = openPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->variablesShown());
  ASSERT_TRUE(page->mcpShown());

  // Each list keeps its own hovered index. With the pointer on variable 1, MCP row 1 must stay
  // plain although it has the same number.
  uitest::crossing(*page->variableRow(1), true);
  EXPECT_EQ(page->hoveredVariableRow(), 1);
  EXPECT_EQ(page->hoveredMcpRow(), -1);
  EXPECT_TRUE(page->variableRow(1)->get_child()->get_style_context()->has_class("hovered"));
  EXPECT_FALSE(page->mcpRow(1)->get_child()->get_style_context()->has_class("hovered"));
  uitest::crossing(*page->variableRow(1), false);
  EXPECT_EQ(page->hoveredVariableRow(), -1);

  // Editing the second variable (no type: starts as "input"), closed by a tap outside.
  page->editVariable(1);
  uitest::settle();
  auto* editor = variableEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->variableType(), "input");
  EXPECT_EQ(editor->labelField().get_text(), "称呼");
  // Dismissing the top dialog closes the editor without a result, so the entry in the page stays
  // as it was.
  ui::openDialogs(*page_).back()->dismiss();
  uitest::settle();
  EXPECT_EQ(page->variables()[1].label(), "称呼");

  // Editing the MCP entry without config starts empty and keeps its id.
  page->editMcpServer(1);
  uitest::settle();
  auto* mcp = mcpEditor();
  ASSERT_NE(mcp, nullptr);
  EXPECT_EQ(mcp->configText(), "");
  // A refused submit leaves the editor open, so the same pointer is used for the second try.
  mcp->submitMcpServer();
  EXPECT_EQ(toasts().back(), "请填写MCP服务配置");
  mcp->setConfigText("  [1]  ");
  mcp->nameField().set_text(" 新名 ");
  mcp->submitMcpServer();
  uitest::settle();
  // Spaces around the name and the configuration are trimmed. The id is kept, and "config", which
  // the entry did not have, is added at the end.
  EXPECT_EQ(bots::writeLlmJson(page->mcpEntries()[1].fields),
            R"({"id":"m2","name":"新名","config":"[1]"})");

  // Deleting both variables hides the list; the save sends "[]".
  page->removeVariable(0);
  page->removeVariable(0);
  uitest::settle();
  EXPECT_FALSE(page->variablesShown());
  save(*page);
  ASSERT_TRUE(waitFor([&] { return saveCount() == 1; }));
  EXPECT_EQ(nlohmann::json::parse(lastSaveBody())["paramJson"], "[]");
}

TEST_F(LlmSettingsPageTest, TheVariableEditorChecksAndBuildsItsEntry) {
  auto* page = openPage();
  ASSERT_NE(page, nullptr);
  click(*page, "添加变量");
  auto* editor = variableEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->optionsShown());
  struct Step {
    const char* name;
    const char* label;
    const char* type;
    const char* options;
    const char* toast;
  };
  // Name, label and options are checked in that order, and blanks count as empty. Options are
  // required for "select" only, so the first three rows leave them out without being told.
  const Step steps[] = {{"  ", " ", "input", "", "请填写变量名"},
                        {"", "", "input", "", "请填写变量名"},
                        {"city", "", "input", "", "请填写显示名"},
                        {"city", "城市", "select", "", "请填写选项"}};
  // Each round sets all four fields and fails, so the editor stays open for the next one.
  for (const auto& s : steps) {
    editor->nameField().set_text(s.name);
    editor->labelField().set_text(s.label);
    editor->typeChooser().set_active_id(s.type);
    editor->optionsField().set_text(s.options);
    editor->submitLlmVariable();
    EXPECT_EQ(toasts().back(), s.toast) << s.name << "/" << s.label;
  }
  EXPECT_TRUE(editor->optionsShown());
  editor->optionsField().set_text(" 北京#上海#广州 ");
  // Back to text: the field hides, the options still travel.
  editor->typeChooser().set_active_id("input");
  uitest::settle();
  EXPECT_FALSE(editor->optionsShown());
  editor->nameField().set_text(" city ");
  editor->submitLlmVariable();
  uitest::settle();
  ASSERT_EQ(page->variables().size(), 1u);
  const auto& v = page->variables()[0];
  EXPECT_EQ(v.id().size(), 3u);
  // Name and options are stored without their outer spaces. The options are still there although
  // the type is "input", which hides their field.
  EXPECT_EQ(bots::writeLlmJson(v.fields),
            R"({"id":")" + v.id() +
                R"(","name":"city","label":"城市","type":"input","options":"北京#上海#广州"})");
  // Edit mode on an input entry: the options start empty, the id stays.
  page->editVariable(0);
  uitest::settle();
  editor = variableEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->optionsField().get_text(), "");
  // Submitting with the options field empty removes that member from the entry altogether instead
  // of storing an empty text.
  editor->submitLlmVariable();
  uitest::settle();
  EXPECT_EQ(bots::writeLlmJson(page->variables()[0].fields),
            R"({"id":")" + v.id() + R"(","name":"city","label":"城市","type":"input"})");
  // An entry with an empty type shows the hint and returns the empty type.
  const bots::LlmVariable typeless{{{"name", "n"}, {"label", "l"}, {"type", ""}}};
  // Stays without a value until the editor hands back an entry, which tells a submit apart from a
  // plain close. The callback writes to it by reference, so it must outlive the editor.
  std::optional<bots::LlmVariable> got;
  bots::openLlmVariableEditor(*page_, "", typeless, [&](auto r) { got = r; });
  uitest::settle();
  editor = variableEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->typeChooser().get_active_row_number(), -1);
  editor->submitLlmVariable();
  uitest::settle();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->type(), "");
  EXPECT_EQ(got->id().size(), 3u) << "an entry without id gets one";
}

TEST_F(LlmSettingsPageTest, TheMcpEditorChecksAndKeepsTheConfigAsText) {
  auto* page = openPage();
  ASSERT_NE(page, nullptr);
  click(*page, "添加MCP设置");
  auto* editor = mcpEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->configText(), bots::defaultMcpTemplate());
  // The name is checked before the configuration. The broken "{" is in place for both rows, yet
  // the first one complains about the blank name.
  const std::pair<const char*, const char*> checks[] = {{"   ", "请填写名称"},
                                                        {"名称", "MCP服务配置格式不正确"}};
  editor->setConfigText("{");
  for (const auto& [name, toast] : checks) {
    editor->nameField().set_text(name);
    editor->submitMcpServer();
    EXPECT_EQ(toasts().back(), toast) << name;
  }
  editor->showHelp();
  uitest::settle();
  EXPECT_TRUE(editor->helpShown());
  // "关闭" returns nothing.
  click(*openDialog<bots::McpServerEditor>(), "关闭");
  uitest::settle();
  EXPECT_TRUE(page->mcpEntries().empty());

  // A new editor starts with the template again, not with the "{" left in the closed one.
  // Submitted untouched, the template is a valid configuration.
  click(*page, "添加MCP设置");
  editor = mcpEditor();
  ASSERT_NE(editor, nullptr);
  editor->nameField().set_text("  栎桥  ");
  editor->submitMcpServer();
  uitest::settle();
  ASSERT_EQ(page->mcpEntries().size(), 1u);
  EXPECT_EQ(page->mcpEntries()[0].name(), "栎桥");
  EXPECT_EQ(page->mcpEntries()[0].config(), bots::defaultMcpTemplate());

  // Saved, the multi-line configuration reads back as the exact text.
  pick(*page, "自定义");
  page->baseUrlField().set_text("https://llm.example");
  save(*page);
  ASSERT_TRUE(waitFor([&] { return saveCount() == 1; }));
  // The body goes through a file, so its quotes and line breaks need no escaping for the shell.
  // Binary mode writes the bytes unchanged.
  const std::string bodyPath = dir_.file("save.json");
  std::ofstream(bodyPath, std::ios::binary) << lastSaveBody();
  // Decodes twice, first the body and then the mcpJson text inside it, and writes the
  // configuration without adding a line break. It uses single quotes throughout, because the
  // command wraps it in double ones.
  const std::string script =
      "import json,sys; b=json.load(open(sys.argv[1],encoding='utf-8'));"
      " sys.stdout.write(json.loads(b['mcpJson'])[0]['config'])";
  const std::string command = "/usr/bin/python3 -c \"" + script + "\" " + bodyPath;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string readBack;
  char buffer[512];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) readBack.append(buffer, n);
  // pclose gives the exit status of the command, so a body or an inner text that Python cannot
  // parse fails here.
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(readBack, bots::defaultMcpTemplate());
}

TEST_F(LlmSettingsPageTest, ASaveReloadsTheChatsParametersAndChatInfo) {
  // The chat's information is set to 1 beforehand, so the 0 found after the save can only come
  // from the save. The name is set to show that the other members are kept.
  auto infoNotifier = container_->get(chat::chatInfoProvider, std::string(kBot));
  chat::ChatInfo info = infoNotifier->state();
  info.isBigModel = 1;
  info.name = llmtest::kBotName;
  chat::updateChatInfo(*infoNotifier, info);
  llm_->putSetting(kBot, stored({{"isBigModel", 1}}));

  auto* page = openPage();
  ASSERT_NE(page, nullptr);
  page->bigModelSwitch().set_active(false);
  click(*page, "添加变量");
  auto* editor = variableEditor();
  ASSERT_NE(editor, nullptr);
  editor->nameField().set_text("city");
  editor->labelField().set_text("城市");
  editor->submitLlmVariable();
  uitest::settle();
  save(*page);
  ASSERT_TRUE(waitFor([&] { return toasted("保存成功"); }));
  EXPECT_EQ(openDialogCount(), 0);
  // The parameters are loaded again from the service after the save, so they are waited for. They
  // must contain the variable that was just added.
  auto params = container_->get(agent_cards::llmParamsProvider, std::string(kBot));
  ASSERT_TRUE(waitFor([&] { return params->state().llmParams.size() == 1; }));
  ASSERT_EQ(params->state().llmParams[0].params.size(), 1u);
  EXPECT_EQ(params->state().llmParams[0].params[0]["label"], "城市");
  EXPECT_EQ(infoNotifier->state().isBigModel, 0);
  EXPECT_EQ(infoNotifier->state().name, llmtest::kBotName);

  // Reopened, everything is back; a refused save keeps the page open.
  page = openPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->isBigModel(), 0);
  ASSERT_EQ(page->variables().size(), 1u);
  // Set after the page has loaded, so only the save is refused. The dialog count of 1 shows that
  // the page is still open with its edits.
  llm_->answerSave(0, "保存失败了");
  save(*page);
  ASSERT_TRUE(waitFor([&] { return toasted("保存失败了"); }));
  EXPECT_EQ(openDialogCount(), 1);
}

TEST_F(LlmSettingsPageTest, ASaveThatAnswersAfterClosingStillUpdatesTheChat) {
  llm_->putSetting(kBot, stored({}));
  auto* page = openPage();
  ASSERT_NE(page, nullptr);
  // Set by hand because the stored record is the plain one; the 1 must reach the chat after the
  // page is gone.
  page->bigModelSwitch().set_active(true);
  llm_->setDelays(0ms, 0ms, 300ms);
  // Closed with no turn of the loop between: the save's answer cannot have come yet, however
  // slow the machine (a settle here could outlast the delay and close the page first).
  auto* saveButton = dynamic_cast<Gtk::Button*>(uitest::findButton(*page, "保存"));
  ASSERT_NE(saveButton, nullptr);
  saveButton->clicked();
  click(*page, "关闭");
  uitest::settle();
  EXPECT_EQ(openDialogCount(), 0);
  // The toast comes although the page has closed, so the handling of the answer must not depend on
  // the page's widgets.
  ASSERT_TRUE(waitFor([&] { return toasted("保存成功"); }));
  auto infoNotifier = container_->get(chat::chatInfoProvider, std::string(kBot));
  // Read without waiting, so the chat's information must be updated by the time the toast shows.
  // The parameters below need another request and get a wait.
  EXPECT_EQ(infoNotifier->state().isBigModel, 1);
  auto params = container_->get(agent_cards::llmParamsProvider, std::string(kBot));
  EXPECT_TRUE(waitFor([&] { return !params->state().llmParams.empty(); }));
}

TEST_F(LlmSettingsPageTest, LoadAnswersAfterClosingAreDropped) {
  llm_->putSetting(kBot, stored({}));
  // Both load answers are held back for 200 ms, long enough for the page to be closed before
  // either arrives.
  llm_->setDelays(200ms, 200ms);
  // Opened directly and not with openPage(), as this test needs a page that has not finished
  // loading.
  bots::openLlmBotSettingsPage(*page_, *container_, kBot);
  uitest::settle();
  for (auto& d : ui::openDialogs(*page_)) d->pop();
  uitest::settle();
  // Runs for the full 500 ms, well past both delays, so the late answers do arrive. They must
  // neither toast nor touch the closed page.
  testsupport::runLoopUntil([] { return false; }, 500ms);
  EXPECT_TRUE(toasts().empty());
}

}  // namespace
