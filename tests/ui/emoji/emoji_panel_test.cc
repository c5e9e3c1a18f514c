#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <algorithm>

#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "core/prefs/preferences.h"
#include "tests/ui/text/snapshot.h"
#include "ui/emoji/emoji_panel_model.h"
#include "ui/emoji/emoji_panel_view.h"

namespace {

using ui::EmojiPickerCategory;

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(EmojiTable, GroupsBecomeThePickerCategoriesInThePickerOrder) {
  const auto& table = ui::emojiTableCategories();
  std::vector<EmojiPickerCategory> order;
  for (const auto& c : table) order.push_back(c.category);
  EXPECT_EQ(order, (std::vector<EmojiPickerCategory>{
                       EmojiPickerCategory::smileys, EmojiPickerCategory::animals,
                       EmojiPickerCategory::foods, EmojiPickerCategory::activities,
                       EmojiPickerCategory::travel, EmojiPickerCategory::objects,
                       EmojiPickerCategory::symbols, EmojiPickerCategory::flags}));
  EXPECT_EQ(table[0].emojis.front(), "😀");
  EXPECT_TRUE(contains(table[0].emojis, "👋"));  // People & Body joined the smileys
  EXPECT_TRUE(contains(table[3].emojis, "⚽"));  // activities
  EXPECT_TRUE(contains(table[4].emojis, "🚗"));  // travel after activities
  EXPECT_TRUE(contains(table[7].emojis, "🇨🇳"));
  for (const auto& c : table) {
    EXPECT_FALSE(contains(c.emojis, "🏻"));      // Component is dropped
    EXPECT_FALSE(contains(c.emojis, "👋🏻"));  // no skin-tone variants
  }
}

TEST(BuildEmojiPanel, RecentRowWithoutFlagsPaddedToTenThenTheOtherCategories) {
  ui::EmojiPickerState picker;
  picker.categories = {
      {EmojiPickerCategory::recent,
       {"😀", "🇨🇳", "🐶", "🇺🇸", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {EmojiPickerCategory::smileys, {"😀", "😃"}},
      {EmojiPickerCategory::animals, {}},
      {EmojiPickerCategory::foods, {"🍎"}},
      {EmojiPickerCategory::flags, {"🇨🇳"}},
  };
  auto list = ui::buildEmojiPanel(picker);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].title, "最近使用");
  EXPECT_EQ(list[0].rows, 1);
  EXPECT_EQ(list[0].emojis,
            (std::vector<std::string>{"😀", "🐶", "1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_EQ(list[1].category, EmojiPickerCategory::smileys);
  EXPECT_EQ(list[1].title, "所有表情");
  EXPECT_FALSE(list[1].rows.has_value());
  EXPECT_EQ(list[2].category, EmojiPickerCategory::foods);
  EXPECT_FALSE(list[2].title.has_value());

  picker.categories[0].emojis = {"🇨🇳", "😀"};
  list = ui::buildEmojiPanel(picker);
  EXPECT_EQ(list[0].emojis, (std::vector<std::string>{"😀", "", "", "", "", "", "", "", "", ""}));
  EXPECT_TRUE(ui::isFlagEmoji("🇯🇵"));
  EXPECT_FALSE(ui::isFlagEmoji("🇯"));
  EXPECT_FALSE(ui::isFlagEmoji("🏳️‍🌈"));
}

TEST(EmojiPanelLayout, CellsRowsAndStartOffsets) {
  std::vector<ui::EmojiCategory> list = {
      {"最近使用", EmojiPickerCategory::recent, std::vector<std::string>(10), 1},
      {"所有表情", EmojiPickerCategory::smileys, std::vector<std::string>(11, "😀"), {}},
      {{}, EmojiPickerCategory::animals, {}, {}},
  };
  auto narrow = ui::layoutEmojiPanel(list, 200, 0);
  EXPECT_EQ(narrow.cell, 20);
  EXPECT_EQ(narrow.glyph, 20);
  auto wide = ui::layoutEmojiPanel(list, 400, 4);
  EXPECT_EQ(wide.cell, 40);
  EXPECT_EQ(wide.glyph, 28);
  ASSERT_EQ(wide.categories.size(), 3u);
  EXPECT_EQ(wide.categories[0].start, 4 + 20);
  EXPECT_EQ(wide.categories[1].rows, 2);  // 11 emojis: the last 9 cells empty
  EXPECT_EQ(wide.categories[1].start, 24 + 40 + 20);
  EXPECT_EQ(wide.categories[2].rows, 1);  // no emojis: still one row
  EXPECT_EQ(wide.categories[2].start, 84 + 80);
  EXPECT_EQ(wide.contentHeight, 164 + 40);

  const std::vector<double> starts = {24, 84, 164};
  EXPECT_EQ(ui::highlightedCategory(starts, 0), 0u);
  EXPECT_EQ(ui::highlightedCategory(starts, 81), 0u);
  EXPECT_EQ(ui::highlightedCategory(starts, 82), 1u);  // within 2 of the start
  EXPECT_EQ(ui::highlightedCategory(starts, 500), 2u);
}

std::string recentJson(const std::vector<std::string>& emojis) {
  std::vector<ui::RecentEmoji> list;
  for (const auto& e : emojis) list.push_back({ui::emojiInfo(e), 1});
  return ui::recentEmojisJson(list);
}

class EmojiPanelWidget : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::gtkmmReady()) GTEST_SKIP() << "no display";
    store_ = std::make_shared<core::Preferences>(dir_.file("prefs.json"),
                                                 nlohmann::ordered_json::object());
    core::setPreferencesStore(store_);
  }
  void TearDown() override {
    if (store_) core::blockOn(store_->flush());
    core::setPreferencesStore(nullptr);
  }
  testsupport::TempDir dir_;
  std::shared_ptr<core::Preferences> store_;
};

TEST_F(EmojiPanelWidget, TapsSelectAndRememberScrollAndTabsFollowEachOther) {
  core::ScopedManualClock clock;
  store_->setString(ui::kRecentEmojisKey, recentJson({"🇨🇳", "🐶"}));
  auto picker = std::make_shared<ui::EmojiPickerState>(ui::EmojiPickerState::load());
  std::vector<std::string> chosen;
  int backspaces = 0;
  picker->onSelected = [&](EmojiPickerCategory, const std::string& e) { chosen.push_back(e); };
  picker->onBackspace = [&] { ++backspaces; };

  Gtk::Window window;
  window.set_default_size(400, 300);
  auto* panel = Gtk::make_managed<ui::EmojiPanelView>(picker);
  window.add(*panel);
  window.show_all();
  testsupport::layoutNow(window);
  ASSERT_EQ(panel->categories()[0].emojis.front(), "🐶");  // the flag is left out
  EXPECT_EQ(panel->layout().cell, 40);

  panel->tapCell(1, 0);
  panel->tapCell(0, 5);  // an empty cell does nothing
  panel->tapBackspace();
  EXPECT_EQ(chosen, std::vector<std::string>{"😀"});
  EXPECT_EQ(backspaces, 1);
  EXPECT_EQ(store_->getString(ui::kRecentEmojisKey), recentJson({"😀", "🇨🇳", "🐶"}));

  const auto starts = panel->startOffsets();
  panel->tapTab(3);
  EXPECT_EQ(panel->highlighted(), 3u);
  EXPECT_TRUE(panel->animating());
  clock.advance(std::chrono::milliseconds(100));
  panel->stepAnimation();
  EXPECT_GT(panel->scrollPosition(), 0);
  EXPECT_LT(panel->scrollPosition(), starts[3]);
  clock.advance(std::chrono::milliseconds(100));
  panel->stepAnimation();
  EXPECT_DOUBLE_EQ(panel->scrollPosition(), starts[3]);
  EXPECT_EQ(panel->highlighted(), 3u);

  panel->scrollTo(starts[2] - 2);
  EXPECT_EQ(panel->highlighted(), 2u);
  panel->scrollTo(starts[2] - 3);
  EXPECT_EQ(panel->highlighted(), 1u);
}

TEST_F(EmojiPanelWidget, Screenshot) {
  store_->setString(ui::kRecentEmojisKey, recentJson({"😂", "👍", "🇨🇳", "❤️", "🎉"}));
  auto picker = std::make_shared<ui::EmojiPickerState>(ui::EmojiPickerState::load());
  auto* panel = Gtk::make_managed<ui::EmojiPanelView>(picker);
  testsupport::snapshot(*panel, "emoji_panel", 400, 360);
}

}  // namespace
