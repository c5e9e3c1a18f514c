// The chat page of the demo user with a group chat and with a bot chat whose newest answer
// carries buttons, in the light and the dark theme, as PNGs to look at.
#include <filesystem>

#include "tests/features/chat/page_screens/page_screens_env.h"

namespace {

using pagescreens::kBotChat;
using pagescreens::kGroupChat;

class PageScreenshots : public pagescreens::ChatPageScreensTest {
 protected:
  // The theme as the root view sets it: palette, stylesheet and GTK's own dark variant.
  void useTheme(ui::ChatThemeMode mode) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 mode == ui::ChatThemeMode::dark, nullptr);
    uitest::usePalette(mode);
    window_->settle();
  }

  void TearDown() override {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    ChatPageScreensTest::TearDown();
  }

  void snapshot(const std::string& name) {
    const std::string path =
        uitest::writeSnapshot(*page_, "chat/" + name, ui::palette().background);
    std::filesystem::create_directories("/work/screenshots/chat");
    std::filesystem::copy_file(path, "/work/screenshots/chat/" + name + ".png",
                               std::filesystem::copy_options::overwrite_existing);
  }
};

TEST_F(PageScreenshots, GroupAndBotChatsInBothThemes) {
  const struct {
    const char* chatId;
    const char* name;
  } chats[] = {{kGroupChat, "group_chat"}, {kBotChat, "bot_chat_buttons"}};
  for (const auto& c : chats) {
    openFromList(c.chatId);
    for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
      useTheme(mode);
      snapshot(std::string(c.name) + (mode == ui::ChatThemeMode::dark ? "_dark" : "_light"));
    }
  }
  // The bot chat's newest answer shows its buttons.
  EXPECT_NE(uitest::findButton(*page_, "查看详情"), nullptr);
  EXPECT_NE(uitest::findButton(*page_, "明天天气"), nullptr);
}

}  // namespace
