// The bot settings chooser from the chat header, the secrets of the LLM settings, and the
// pictures of the page, its editors and the chooser in both palettes.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "features/bots/llm/bot_settings_chooser.h"
#include "features/bots/views/developer_settings_page.h"
#include "features/chat/chat_info.h"
#include "features/chat/views/chat_header.h"
#include "features/chat/views/chat_page_slots.h"
#include "features/conversations/current_chat.h"
#include "tests/features/bots/llm_settings/llm_test_env.h"
#include "tests/integration/secrets/secret_scan.h"
#include "tests/support/standin_bots.h"
#include "ui/common/tap_area.h"
#include "ui/theme/theme_mode.h"

namespace {

using llmtest::kBot;

// Stored both as the API key and inside a broken paramJson, so a leak from the key field or from a
// parse error message would be found. The MCP token below is a different text, so a hit tells
// which of the two secrets got out.
constexpr char kApiKeyCanary[] = "sk-canary-7f3a9c2e41";
constexpr char kMcpTokenCanary[] = "mcp-canary-token-51d2b8";
// Painted behind every picture, and also the value for "nothing drawn here": snap() fails when the
// centre pixel still has this colour. Content that is itself exactly this grey at its centre would
// fail too.
constexpr ui::Argb kLlmBackdrop = 0xFF808080;
constexpr const char* kLlmReviewFolder = "/work/screenshots/bots";

// Each test starts with the LLM settings installed and a bot conversation as the current chat.
// openChooser() then goes through the chat page's slot instead of building the dialog itself, so
// the tests also cover the wiring. What they look at afterwards is the stack of open dialogs on
// page_, whose last entry is the top one.
class BotSettingsChooserTest : public llmtest::LlmEnv {
 protected:
  void SetUp() override {
    LlmEnv::SetUp();
    // A skip inside the base SetUp only leaves that function, so without this return the lines
    // below would run on an environment that was never built.
    if (IsSkipped()) return;
    bots::installLlmSettings();
    auto row = std::make_shared<conversations::ConversationItem>();
    row->chatId = kBot;
    row->chatType = proto::CT_BOT;
    row->conversationName = llmtest::kBotName;
    container_->get(conversations::currentChatProvider)->openChat(row);
    uitest::settle();
  }
  void TearDown() override {
    // The slots are shared by the whole process, so they are emptied here and the next test does
    // not inherit this one's chooser.
    chat::chatPageSlots() = {};
    // TearDown also runs after a skipped SetUp, so the palette, which the picture test leaves
    // dark, is put back only when there is a display.
    if (testsupport::haveDisplay()) uitest::usePalette(ui::ChatThemeMode::light);
    LlmEnv::TearDown();
  }

  // Null when the slot is not installed or no chooser came up, so callers assert on the result
  // before using it. The pointer belongs to the open dialog: fetch a new one after the chooser has
  // closed.
  bots::BotSettingsChooser* openChooser() {
    chat::ChatRef ref{kBot, proto::CT_BOT, llmtest::kBotName, ""};
    auto& slot = chat::chatPageSlots().botSettingsChooser;
    if (!slot) return nullptr;
    slot(*container_, ref, &static_cast<Gtk::Window&>(*window_));
    uitest::settle();
    return openDialog<bots::BotSettingsChooser>();
  }

  // A click on the barrier beside the top dialog.
  void clickOutside() {
    // Needs at least one open dialog, since back() on an empty list is undefined. The click goes
    // to the dialog's layer, near its top left corner, and not to its content.
    auto top = ui::openDialogs(*page_).back();
    uitest::clickAt(*top->layer(), 4, 4);
    uitest::settle();
  }

  // Pictures the top dialog's content, whichever that is, so the caller must have opened the
  // wanted one last. A failed ASSERT only leaves this helper; the calling test carries on.
  void snap(const std::string& name) {
    auto open = ui::openDialogs(*page_);
    ASSERT_FALSE(open.empty());
    Gtk::Widget& content = *open.back()->content();
    // The condition is never true, so the loop runs for the full 300 ms and anything still moving
    // or loading gets that long before the picture is taken.
    testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    uitest::settle();
    const std::string path = uitest::writeSnapshot(content, "bots/" + name, kLlmBackdrop);
    const auto a = content.get_allocation();
    // A coarse check that something was painted at all. It compares one pixel with the backdrop,
    // so it says nothing about the layout.
    EXPECT_NE(uitest::pixelAt(content, a.get_width() / 2, a.get_height() / 2, kLlmBackdrop),
              kLlmBackdrop)
        << name;
    // Returns 0 for a folder that already exists as well. Where it cannot be created the copy is
    // skipped and the test still passes, because the picture from writeSnapshot is already on
    // disk.
    if (g_mkdir_with_parents(kLlmReviewFolder, 0755) == 0) {
      GFile* from = g_file_new_for_path(path.c_str());
      GFile* to =
          g_file_new_for_path((std::string(kLlmReviewFolder) + "/" + name + ".png").c_str());
      // Overwrites the picture of an earlier run. Neither the result nor an error is looked at, so
      // a failed copy does not fail the test.
      g_file_copy(from, to, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, nullptr);
      g_object_unref(from);
      g_object_unref(to);
    }
  }
};

TEST_F(BotSettingsChooserTest, OnlyTheCreatorOfANormalBotSeesTheButton) {
  struct Case {
    proto::ChatType type;
    std::optional<proto::BotType> botType;
    std::string createBy;
    bool shown;
  };
  // The button needs a bot chat, a type other than notice and a creator equal to the current user.
  // A missing bot type counts as normal, as the second row shows, while an empty creator matches
  // nobody.
  const Case cases[] = {
      {proto::CT_BOT, proto::BOT_TYPE_NORMAL, botstest::kUserId, true},
      {proto::CT_BOT, std::nullopt, botstest::kUserId, true},
      {proto::CT_BOT, proto::BOT_TYPE_NOTICE, botstest::kUserId, false},
      {proto::CT_BOT, proto::BOT_TYPE_NORMAL, "someone-else", false},
      {proto::CT_BOT, proto::BOT_TYPE_NORMAL, "", false},
      {proto::CT_GROUP, std::nullopt, botstest::kUserId, false},
  };
  for (const auto& c : cases) {
    chat::ChatInfo info;
    info.chatId = "b1";
    info.chatType = c.type;
    info.botType = c.botType;
    info.createBy = c.createBy;
    const auto actions = chat::chatHeaderActions(chat::ChatRef{"b1", c.type, "", ""}, info);
    // Actions are found by their visible label, so renaming the label breaks the rows that expect
    // the button.
    const bool shown = std::find(actions.begin(), actions.end(), "机器人设置") != actions.end();
    EXPECT_EQ(shown, c.shown) << c.type << " " << c.createBy;
  }
}

// Both options replace the chooser, which is why one dialog is open after each choice and not two.
// Only the LLM page survives a click on the barrier; it has to be closed with its own button.
TEST_F(BotSettingsChooserTest, TheLlmPageStaysOnAClickOutsideAndTheDeveloperSettingsDoNot) {
  auto* chooser = openChooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(chooser->botId(), kBot);
  clickOutside();
  EXPECT_EQ(openDialogCount(), 0) << "a click outside closes the chooser";

  chooser = openChooser();
  ASSERT_NE(chooser, nullptr);
  chooser->llmOption().activate();
  uitest::settle();
  auto* page = openDialog<bots::LlmBotSettingsPage>();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(openDialogCount(), 1) << "the chooser closed first";
  EXPECT_EQ(page->botId(), kBot);
  clickOutside();
  EXPECT_EQ(openDialogCount(), 1);
  click(*page, "关闭");
  uitest::settle();
  EXPECT_EQ(openDialogCount(), 0);

  // The developer choice looks the bot up in the user's list first, so kBot has to be in it. The
  // answer comes through the loop, hence the wait for the page below.
  bots_->setBots({botstest::botRecord(kBot, llmtest::kBotName, "tok-1")});
  chooser = openChooser();
  ASSERT_NE(chooser, nullptr);
  chooser->developerOption().activate();
  ASSERT_TRUE(waitFor([&] { return openDialog<bots::BotDeveloperSettingsPage>() != nullptr; }));
  EXPECT_EQ(openDialog<bots::BotDeveloperSettingsPage>()->botId(), kBot);
  EXPECT_EQ(openDialogCount(), 1);
  clickOutside();
  EXPECT_EQ(openDialogCount(), 0);
}

TEST_F(BotSettingsChooserTest, TheDeveloperChoiceToastsWhenTheBotIsNotListed) {
  // Each script prepares the list answer before the chooser opens: one list without kBot, one
  // failing request. The two texts differ, so a toast left from the first round cannot satisfy the
  // second wait.
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[&] { bots_->setBots({botstest::botRecord("other", "别的", "t")}); },
       "未找到该机器人，请确认您是机器人的创建者"},
      {[&] { bots_->failHttp(standin::kMyBotsEndpoint); }, "获取机器人信息失败"},
  };
  for (const auto& [script, expected] : cases) {
    const std::string toast = expected;
    script();
    auto* chooser = openChooser();
    ASSERT_NE(chooser, nullptr);
    chooser->developerOption().activate();
    ASSERT_TRUE(waitFor([&] { return toasted(toast); })) << toast;
    EXPECT_EQ(openDialogCount(), 0);
  }
}

TEST_F(BotSettingsChooserTest, KeysAndMcpHeadersNeverReachTheLogOrTheOutput) {
  const std::vector<secrets::Canary> canaries = {{"API key", kApiKeyCanary},
                                                 {"MCP token", kMcpTokenCanary}};
  const std::string config = std::string(
                                 "{\n  \"mcpServers\": {\"s\": {\"url\": \"https://x/mcp\", "
                                 "\"headers\": {\"Authorization\": \"Bearer ") +
                             kMcpTokenCanary + "\"}}}\n}";
  // One entry in an array, with the configuration held as a string. The whole is dumped to text
  // again below, so the token sits two levels of JSON deep.
  nlohmann::json mcp =
      nlohmann::json::array({{{"id", "abc"}, {"name", "栎桥"}, {"config", config}}});
  // The paramJson lacks its closing bracket on purpose: parse errors of nlohmann::json quote the
  // text last read, which here would be the key.
  llm_->putSetting(kBot, stored({{"key", nlohmann::json({{"API Key", kApiKeyCanary}}).dump()},
                                 {"mcpJson", mcp.dump()},
                                 {"paramJson", std::string("[\"") + kApiKeyCanary + "\""}}));
  // Both captures are in place before the page opens, because the unreadable paramJson is already
  // met while loading.
  secrets::OutputCapture capture(dir_.path());
  testsupport::LogCapture log;
  capture.start();
  {
    auto* page = openPage();
    ASSERT_NE(page, nullptr);
    // Shows that the key really reached the page. Otherwise the search at the end could pass
    // simply because nothing was loaded.
    EXPECT_EQ(page->paramField("API Key")->get_text(), kApiKeyCanary);
    llm_->answerSave(0, "保存失败");
    click(*page, "保存");
    ASSERT_TRUE(waitFor([&] { return toasted("保存失败"); }));
    llm_->answerSave(1, "success");
    click(*page, "保存");
    ASSERT_TRUE(waitFor([&] { return toasted("保存成功"); }));
    // A save that cannot reach the service logs its failure.
    service_->on("POST", standin::kLlmSaveEndpoint,
                 [](const standin::RecordedRequest&) { return standin::Reply{.status = 500}; });
    // The successful save closed the page, so the third save, the one answered with status 500,
    // needs a new one.
    page = openPage();
    ASSERT_NE(page, nullptr);
    click(*page, "保存");
    // This counts requests, not answers. The further 200 ms let the failure arrive and be logged
    // before the capture stops.
    ASSERT_TRUE(waitFor([&] { return saveCount() == 3; }));
    testsupport::runLoopUntil([] { return false; }, std::chrono::milliseconds(200));
  }
  capture.stop();
  std::vector<std::string> found = secrets::findCanaries("log", log.text(), canaries);
  for (const auto& f : secrets::findCanaries("stdout", capture.out(), canaries)) found.push_back(f);
  for (const auto& f : secrets::findCanaries("stderr", capture.err(), canaries)) found.push_back(f);
  EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
  EXPECT_FALSE(log.lines().empty()) << "the unreadable text and the failed save were logged";
}

TEST_F(BotSettingsChooserTest, PicturesLightAndDark) {
  // The custom vendor is stored because its page also shows the base URL, and both lists have
  // entries, so the pictures cover the optional parts as well.
  llm_->putSetting(
      kBot,
      stored(
          {{"llmId", -1},
           {"llmName", "自定义"},
           {"llmModelName", "gpt-4o"},
           {"llmBaseUrl", "https://llm.example.com/v1"},
           {"key", R"({"API Key":"sk-demo"})"},
           {"paramJson",
            R"([{"id":"aaa","name":"city","label":"城市","type":"select","options":"北京#上海"},)"
            R"({"id":"bbb","name":"tone","label":"语气","type":"input"}])"},
           {"mcpJson", R"([{"id":"m1","name":"栎桥 MCP","config":"{}"}])"}}));
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const std::string suffix = mode == ui::ChatThemeMode::light ? "_light" : "_dark";
    ASSERT_NE(openChooser(), nullptr);
    snap("llm_chooser" + suffix);
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();

    auto* page = openPage();
    ASSERT_NE(page, nullptr);
    // Puts the pointer over the second variable, so the picture includes a highlighted row.
    uitest::crossing(*page->variableRow(1), true);
    snap("llm_settings" + suffix);
    // The whole body, lists included, on the dialog's own surface colour.
    Gtk::Widget* body = uitest::findByClass(*page, "llm-dialog-body");
    ASSERT_NE(body, nullptr);
    uitest::writeSnapshot(*body, "bots/llm_settings_body" + suffix,
                          mode == ui::ChatThemeMode::light ? 0xFFFFFFFF : 0xFF1F2937);
    page->addMcpServer();
    uitest::settle();
    snap("llm_mcp_editor" + suffix);
    // Closes just the editor. The page under it has to stay open, since the variable editor is
    // opened from it next.
    ui::openDialogs(*page_).back()->pop();
    uitest::settle();
    page->editVariable(0);
    uitest::settle();
    snap("llm_variable_editor" + suffix);
    for (auto& d : ui::openDialogs(*page_)) d->pop();
    uitest::settle();
  }
}

}  // namespace
