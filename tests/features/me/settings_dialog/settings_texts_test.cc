// The settings' and the about page's texts, the developer rows and the still-GIF setter,
// without a window.
#include <gtest/gtest.h>

#include "core/async/launch.h"
#include "core/config/settings.h"
#include "core/prefs/preferences.h"
#include "core/state/container.h"
#include "features/composer/draft_sync.h"
#include "features/me/about_texts.h"
#include "features/me/developer_toggles_state.h"
#include "features/me/settings_dialog/settings_dialog_texts.h"
#include "tests/app/app_test_env.h"
#include "ui/avatar/avatar.h"

namespace {

// The mask applies only at exactly eleven characters and keeps the first three and the last four:
// 13800000001 becomes 138, four stars, 0001. Ten or twelve characters come back whole.
TEST(SettingsTexts, PhoneMaskCountsCharactersAndLeavesOtherLengthsAlone) {
  struct Case {
    const char* phone;
    const char* row;
    const char* mode;
  } cases[] = {
      {"13800000001", "138****0001", "change"},
      {"1380000000", "1380000000", "change"},      // 10
      {"138000000012", "138000000012", "change"},  // 12
      // Eleven characters of three bytes each: cut by characters, not bytes.
      {"１３８０００１２３４５", "１３８****２３４５", "change"},
      {"", "未绑定", "bing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(me::phoneRowText(c.phone), c.row) << c.phone;
    // The mode depends only on whether a phone is present, not on its length: the ten-digit number
    // still gives "change", and only the empty one gives "bing".
    EXPECT_EQ(me::bindingModeFor(c.phone), c.mode) << c.phone;
  }
  // The mask itself leaves an empty number empty; the "未绑定" text is added by phoneRowText().
  EXPECT_EQ(me::maskPhoneNumber(""), "");
  EXPECT_EQ(me::emailRowText(""), "未绑定");
  EXPECT_EQ(me::emailRowText("a@b.example"), "a@b.example");
}

// The prefix taken off is "/Volumes/Macintosh HD", with the slash after it kept so that the result
// is still an absolute path. A path too short to hold the prefix must come back whole.
TEST(SettingsTexts, FolderLineDropsTheVolumePrefixAndIsEmptyWithoutAnAnswer) {
  struct Case {
    std::optional<std::string> resolved;
    const char* shown;
  } cases[] = {
      {"/Volumes/Macintosh HD/Users/a/Downloads", "/Users/a/Downloads"},
      {"/home/a/Downloads", "/home/a/Downloads"},
      {"/Volumes/Macintosh", "/Volumes/Macintosh"},  // shorter than the prefix
      {"", ""},
      {std::nullopt, ""},  // pending, or the lookup failed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(me::storageFolderText(c.resolved), c.shown) << c.resolved.value_or("(none)");
  }
}

// Position in the list decides the rows: the first id gets both, any later one only the second
// flag. An empty user id gets neither, even with an empty setting.
TEST(DeveloperRows, FirstIdSeesBothLaterIdsTheGifSwitchOthersNothing) {
  // Blanks around an id are trimmed and the blank piece between two commas is dropped, so four
  // pieces give three ids. A blank piece that was kept would shift positions, on which the rows
  // depend.
  const std::vector<std::string> ids = me::splitDeveloperUserIds(" 10001 , ,20002,30003 ");
  ASSERT_EQ(ids, (std::vector<std::string>{"10001", "20002", "30003"}));
  struct Case {
    const char* user;
    std::vector<std::string> ids;
    me::DeveloperRows rows;
  } cases[] = {
      {"10001", ids, {true, true}},
      {"30003", ids, {false, true}},
      {"40004", ids, {false, false}},
      {"10001", {}, {false, false}},
      {"", me::splitDeveloperUserIds(""), {false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(me::developerRowsFor(c.user, c.ids), c.rows) << c.user;
}

TEST(AboutTexts, VersionLineAndTheFiveFilingRows) {
  // The trailing space is part of the expected text.
  EXPECT_EQ(me::aboutVersionLine("2.1.0"), "版本 V2.1.0 ");

  core::Settings s = core::settings();
  s.modelFiling1 = "模型甲|编号-1";
  s.modelFiling2 = "只有名称";
  // Only the first bar separates name from value, so the second one stays in the value. Text
  // without a bar is all name, and an empty setting still gives a row, which keeps the count at
  // one heading plus four filings.
  s.modelFiling3 = "模型丙|编号|带竖线";
  s.modelFiling4 = "";
  core::setSettings(s);
  EXPECT_EQ(me::modelFilingRows(), (std::vector<me::ModelFilingRow>{{"模型名称", "备案号"},
                                                                    {"模型甲", "编号-1"},
                                                                    {"只有名称", ""},
                                                                    {"模型丙", "编号|带竖线"},
                                                                    {"", ""}}));
  // Drops the values set above, so the defaults can be checked and later tests do not see the
  // test's texts.
  core::reloadSettings();
  const auto defaults = me::modelFilingRows();
  ASSERT_EQ(defaults.size(), 5u);
  // Starts at 1 to pass over the heading row, which does not come from the settings.
  for (std::size_t i = 1; i < defaults.size(); ++i) EXPECT_FALSE(defaults[i].value.empty());
}

// Before start-up has opened the store only the flag changes; after, the value is stored.
TEST(GifAvatarStatic, TheFlagAlwaysTheStoredValueOnceTheStoreIsOpen) {
  core::setPreferencesStore(nullptr);
  me::setGifAvatarStatic(true);
  EXPECT_TRUE(ui::gifAvatarStatic());

  // Built directly on an empty object instead of being opened from the file, so nothing stored
  // earlier can satisfy the checks below.
  auto store = std::make_shared<core::Preferences>(::testing::TempDir() + "/gif-prefs.json",
                                                   nlohmann::ordered_json::object());
  core::setPreferencesStore(store);
  me::setGifAvatarStatic(false);
  EXPECT_FALSE(ui::gifAvatarStatic());
  EXPECT_EQ(store->getBool("gifAvatarStatic"), false);
  me::setGifAvatarStatic(true);
  EXPECT_EQ(store->getBool("gifAvatarStatic"), true);
  // The write has to finish before the store is let go.
  core::blockOn(store->flush());
  core::setPreferencesStore(nullptr);
  // The flag lives outside the store and would otherwise carry over into the next test.
  ui::setGifAvatarStatic(false);
}

// Turned off while the store is still opening: the loader keeps the flip and stores it.
TEST(DraftSync, AFlipWhileTheStoreOpensIsKeptAndStored) {
  // The default store is opened below, so the process's own home has to be in place first.
  ASSERT_TRUE(apptest::kProcessHomeReady);
  core::setPreferencesStore(nullptr);
  core::Container container;
  auto draft = container.get(composer::draftSyncProvider);
  // Before any stored value is known the state is on, so the flip to off below is a real change.
  EXPECT_TRUE(draft->state());
  draft->setEnabled(false);
  ASSERT_TRUE(testsupport::runLoopUntil([] { return core::preferencesStore() != nullptr; }));
  // The store being set does not mean the loader is done; draining runs what is still queued, so a
  // late overwrite of the flip would show in the next checks.
  testsupport::drainLoop();
  EXPECT_FALSE(draft->state());
  EXPECT_EQ(core::preferencesStore()->getBool(composer::kDraftSyncKey), false);
  core::blockOn(core::preferencesStore()->flush());
  core::setPreferencesStore(nullptr);
}

}  // namespace
