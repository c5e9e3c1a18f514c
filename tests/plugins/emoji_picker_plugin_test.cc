#include "plugins/emoji_picker_plugin.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tests/plugins/plugin_test_util.h"
#include "tests/support/loop.h"

namespace {

using engine::MethodChannel;
using engine::Side;

std::vector<std::string> strings(const engine::Value& v) {
  std::vector<std::string> out;
  for (const auto& e : v.asList()) out.push_back(e.asString());
  return out;
}

engine::Value emojiList(const std::vector<std::string>& emojis) {
  engine::ValueList list;
  for (const auto& e : emojis) list.emplace_back(e);
  return engine::Value(std::move(list));
}

TEST(EmojiPickerPlugin, CoverageCountsEveryGlyphButJoinersAndSelectors) {
  FcCharSet* set = FcCharSetCreate();
  for (FcChar32 c : {0x1F600u, 0x1F468u, 0x1F469u, 0x2764u}) FcCharSetAddChar(set, c);
  EXPECT_TRUE(plugins::charsetCoversEmoji(set, "😀"));
  EXPECT_TRUE(plugins::charsetCoversEmoji(set, "❤️"));               // U+FE0F needs no glyph
  EXPECT_TRUE(plugins::charsetCoversEmoji(set, "👨‍👩"));          // nor the joiner
  EXPECT_FALSE(plugins::charsetCoversEmoji(set, "👨‍👩‍👧"));  // the girl is missing
  EXPECT_FALSE(plugins::charsetCoversEmoji(set, "🐶"));
  EXPECT_FALSE(plugins::charsetCoversEmoji(set, ""));
  EXPECT_FALSE(plugins::charsetCoversEmoji(nullptr, "😀"));
  FcCharSetDestroy(set);
}

// The process's fonts are a set-up of the test's own: one without a colour emoji font
// leaves every emoji out, the machine's own keeps the ones its emoji font has.
TEST(EmojiPickerPlugin, AnswersWhatTheColourEmojiFontCovers) {
  testsupport::TempDir dir;
  const std::string conf = dir.file("fonts.conf");
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                         "<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                         "<cachedir>"
                      << dir.file("cache") << "</cachedir></fontconfig>\n";
  const char* before = g_getenv("FONTCONFIG_FILE");
  const std::string saved = before ? before : "";
  g_setenv("FONTCONFIG_FILE", conf.c_str(), TRUE);
  ASSERT_TRUE(FcInitReinitialize());
  {
    auto messenger = engine::Messenger::create();
    plugins::EmojiPickerPlugin plugin(messenger);
    MethodChannel channel(messenger, plugins::kEmojiPickerChannel, Side::App);
    EXPECT_TRUE(strings(plugintest::value(channel, plugins::kDisplayableEmojisMethod,
                                          emojiList({"😀", "🐶"})))
                    .empty());
  }
  if (before) {
    g_setenv("FONTCONFIG_FILE", saved.c_str(), TRUE);
  } else {
    g_unsetenv("FONTCONFIG_FILE");
  }
  ASSERT_TRUE(FcInitReinitialize());

  auto messenger = engine::Messenger::create();
  plugins::EmojiPickerPlugin plugin(messenger);
  MethodChannel channel(messenger, plugins::kEmojiPickerChannel, Side::App);
  // A private-use point is in no emoji font.
  const std::vector<std::string> asked = {"😀", "\xEE\x80\x80", "🐶"};
  const auto answer =
      strings(plugintest::value(channel, plugins::kDisplayableEmojisMethod, emojiList(asked)));
  if (answer.empty()) GTEST_SKIP() << "no colour emoji font on this machine";
  EXPECT_EQ(answer, (std::vector<std::string>{"😀", "🐶"}));
  // Asked again, the kept answers give the same.
  EXPECT_EQ(
      strings(plugintest::value(channel, plugins::kDisplayableEmojisMethod, emojiList(asked))),
      answer);
  EXPECT_FALSE(plugintest::call(channel, plugins::kDisplayableEmojisMethod, std::string("😀")).ok());
}

// fontconfig keeps its configuration for the process: let it go, so that only what the
// plugin kept would be left for the leak checker.
class FontconfigRelease : public ::testing::Environment {
 public:
  void TearDown() override { FcFini(); }
};
[[maybe_unused]] const auto* const kFontconfigRelease =
    ::testing::AddGlobalTestEnvironment(new FontconfigRelease);

}  // namespace
