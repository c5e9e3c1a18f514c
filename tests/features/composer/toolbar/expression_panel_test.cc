#include "features/composer/views/expression_panel.h"

#include <gtest/gtest.h>

#include <chrono>

#include "features/composer/emoji_coverage.h"
#include "features/composer/mention_text_controller.h"
#include "features/composer/quoted_message.h"
#include "features/composer/stickers/custom_stickers.h"
#include "features/composer/views/expression_grid.h"
#include "tests/features/composer/toolbar/toolbar_test_env.h"
#include "ui/common/discard.h"
#include "ui/common/tap_area.h"
#include "ui/emoji/emoji_panel_view.h"
#include "ui/images/gif_image.h"
#include "ui/images/network_image_view.h"

namespace {

using namespace std::chrono_literals;
using composer::ExpressionPanel;

// Entries keep their order in the JSON, and the first counts as the most recent. Store the result
// before showPanel, so that the new panel's recent row shows it.
std::string recentOf(const std::vector<std::pair<std::string, int>>& entries) {
  std::vector<ui::RecentEmoji> list;
  for (const auto& [e, n] : entries) list.push_back({ui::emojiInfo(e), n});
  return ui::recentEmojisJson(list);
}

class ExpressionPanelTest : public toolbartest::ToolbarTest {
 protected:
  void SetUp() override {
    ToolbarTest::SetUp();
    // A skip in the base SetUp returns only from the base, so without this check the code below
    // would run on a fixture that isn't set up.
    if (IsSkipped()) return;
    // Coverage is remembered across panels. Clearing it before and after each test keeps one
    // test's filtered set from reaching the next.
    composer::resetEmojiCoverage();
  }
  void TearDown() override {
    // The panel was given the container and a callback into this fixture, so it goes before the
    // base class takes its parts down.
    if (panel_) ui::discardChild(*content_, *panel_);
    panel_ = nullptr;
    composer::resetEmojiCoverage();
    ToolbarTest::TearDown();
  }

  // The panel as the popover holds it; `closes` counts its close requests.
  ExpressionPanel& showPanel() {
    // Only the last panel is tracked, so a test that shows a second one discards the first itself.
    // Closing is merely counted: the panel stays, which lets a test go on using it after a choice.
    panel_ = Gtk::make_managed<ExpressionPanel>(*container_, [this] { ++closes_; });
    panel_->set_valign(Gtk::ALIGN_START);
    content_->pack_start(*panel_, Gtk::PACK_SHRINK);
    content_->show_all();
    uitest::settle();
    return *panel_;
  }
  // The panel's opening reloads have both been answered.
  void waitReloads() {
    ASSERT_TRUE(testsupport::runLoopUntil([&] { return expressions_->listRequests() >= 1; }));
    uitest::settle();
  }
  composer::MentionTextController& text(const std::string& chatId = "p1") {
    return *container_->get(composer::mentionTextControllerProvider, chatId);
  }
  // Colours of a 6 x 6 grid over the widget.
  std::vector<ui::Argb> samples(Gtk::Widget& w) {
    std::vector<ui::Argb> out;
    const int width = w.get_allocated_width();
    const int height = w.get_allocated_height();
    for (int y = 1; y <= 6; ++y) {
      for (int x = 1; x <= 6; ++x) {
        // Points lie at sevenths of each side, so none falls on the edge: a width of 70 gives x at
        // 10, 20 and so on up to 60. The 36 colours stand for the picture when two moments are
        // compared.
        out.push_back(uitest::pixelAt(w, x * width / 7, y * height / 7, 0xFFFFFFFF));
      }
    }
    return out;
  }
  // The picture's fade-in runs on the test's clock.
  bool settleFade() {
    clock_.advance(500ms);
    uitest::settle();
    return true;
  }
  composer::ExpressionGrid& customGrid(ExpressionPanel& panel) {
    // Tab 0 is the emoji page, 1 the custom stickers, and the packs follow from 2.
    panel.selectTab(1);
    EXPECT_NE(panel.customGrid(), nullptr);
    testsupport::runLoopUntil([&] {
      uitest::settle();
      // Zero cells for zero items would also match, so the second condition demands that the list
      // has arrived. Set own stickers before calling this.
      return panel.customGrid()->boundCells() ==
                 static_cast<int>(panel.customGrid()->items().size()) &&
             !panel.customGrid()->items().empty();
    });
    return *panel.customGrid();
  }

  ExpressionPanel* panel_ = nullptr;
  int closes_ = 0;
};

TEST_F(ExpressionPanelTest, RecentRowHasTenCellsWithoutFlags) {
  struct Case {
    std::vector<std::pair<std::string, int>> stored;
    std::vector<std::string> row;
  } cases[] = {
      {{}, std::vector<std::string>(10)},
      {{{"🇨🇳", 1}, {"😂", 2}, {"🇯🇵", 1}, {"👍", 1}, {"🎉", 4}},
       {"😂", "👍", "🎉", "", "", "", "", "", "", ""}},
  };
  for (const auto& c : cases) {
    prefs_->setString(ui::kRecentEmojisKey, recentOf(c.stored));
    auto& panel = showPanel();
    ASSERT_NE(panel.emojiView(), nullptr);
    const auto& first = panel.emojiView()->categories().at(0);
    EXPECT_EQ(first.title, "最近使用");
    // The two flags are dropped and the rest keep their stored order whatever their counters: 😂
    // with 2, 👍 with 1, 🎉 with 4. Blank strings fill the row up to ten.
    EXPECT_EQ(first.emojis, c.row);
    ui::discardChild(*content_, panel);
    panel_ = nullptr;
  }
}

TEST_F(ExpressionPanelTest, ChosenEmojiGoesInAtTheCaretAndFirstIntoTheRecentList) {
  text().setText("ab", composer::TextSelection::collapsed(1));
  prefs_->setString(ui::kRecentEmojisKey, recentOf({{"👍", 5}, {"😂", 3}}));
  auto& panel = showPanel();
  auto* view = panel.emojiView();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->categories().at(1).emojis.front(), "😀");
  // Category 1, cell 0; the recent row is category 0. The caret stands at 1, so the emoji lands
  // between a and b.
  view->tapCell(1, 0);
  EXPECT_EQ(text().text(), "a😀b");
  EXPECT_EQ(closes_, 1);
  // Spelled out in full, so a change of key, field name or field order in the stored form fails
  // here. The chosen emoji enters first with counter 1, while the others keep 5 and 3.
  EXPECT_EQ(prefs_->getString("recent"),
            "[{\"emoji\":{\"emoji\":\"😀\",\"name\":\"grinning face\",\"hasSkinTone\":false},"
            "\"counter\":1},{\"emoji\":{\"emoji\":\"👍\",\"name\":\"thumbs up\",\"hasSkinTone\":"
            "true},\"counter\":5},{\"emoji\":{\"emoji\":\"😂\",\"name\":\"face with tears of "
            "joy\",\"hasSkinTone\":false},\"counter\":3}]");
  // Chosen again from the recent row of the next opening: first, with counter 1.
  ui::discardChild(*content_, panel);
  // The old view went with its panel, so the pointer is taken anew. The recent row now holds 😀, 👍,
  // 😂, which puts 😂 at index 2.
  view = showPanel().emojiView();
  ASSERT_EQ(view->categories().at(0).emojis.at(2), "😂");
  view->tapCell(0, 2);
  EXPECT_EQ(text().text(), "a😀😂b");
  // An emoji already in the list moves to the front and its counter falls from 3 to 1; it isn't
  // added a second time.
  EXPECT_EQ(ui::parseRecentEmojis(*prefs_->getString("recent")),
            (std::vector<ui::RecentEmoji>{
                {ui::emojiInfo("😂"), 1}, {ui::emojiInfo("😀"), 1}, {ui::emojiInfo("👍"), 5}}));
}

TEST_F(ExpressionPanelTest, TheEleventhRecentPushesOutTheOldest) {
  std::vector<std::pair<std::string, int>> ten;
  for (const char* e : {"😀", "😃", "😄", "😁", "😆", "😅", "🤣", "😂", "🙂", "🙃"})
    ten.push_back({e, 2});
  prefs_->setString(ui::kRecentEmojisKey, recentOf(ten));
  auto& panel = showPanel();
  panel.emojiView()->tapCell(2, 0);  // the first of the animals
  const auto stored = ui::parseRecentEmojis(*prefs_->getString("recent"));
  ASSERT_EQ(stored.size(), 10u);
  EXPECT_EQ(stored.front().emoji.emoji, panel.emojiView()->categories().at(2).emojis.front());
  // The newcomer has counter 1 and the others 2, yet it stays: place in the list decides, not the
  // counter. 🙃, the last of the ten, drops out and 🙂 becomes the last.
  EXPECT_EQ(stored.back().emoji.emoji, "🙂");
}

TEST_F(ExpressionPanelTest, BackspaceDeletesOneWholeEmojiAndKeepsThePanelOpen) {
  text().setText("a👨‍👩‍👧👍🏽", composer::TextSelection::collapsed(7));
  auto& panel = showPanel();
  // The family is five code points, three people and two joiners, and the thumb is two with its
  // skin tone. Each press removes such a sequence whole.
  panel.emojiView()->tapBackspace();
  EXPECT_EQ(text().text(), "a👨‍👩‍👧");
  panel.emojiView()->tapBackspace();
  EXPECT_EQ(text().text(), "a");
  EXPECT_EQ(closes_, 0);
}

TEST_F(ExpressionPanelTest, OnlyTheEmojiTheFontCoversAreOffered) {
  // The plugin's answer: every emoji but the first smiley.
  engine::MethodChannel plugin(messenger_, composer::kEmojiPickerChannel, engine::Side::Platform);
  // Receives the list of emoji the app asks about and answers with those it may offer. It is in
  // place before the panel is shown, so the question finds a handler.
  plugin.setMethodCallHandler(
      [](const engine::MethodCall& call, std::shared_ptr<engine::Responder> r) {
        engine::ValueList out;
        for (const auto& v : call.arguments.asList()) {
          if (v.asString() != "😀") out.push_back(v);
        }
        r->success(engine::Value(std::move(out)));
      });
  prefs_->setString(ui::kRecentEmojisKey, recentOf({{"😀", 1}, {"😂", 1}}));
  auto& panel = showPanel();
  ASSERT_TRUE(testsupport::runLoopUntil([] { return composer::emojiCoverageKnown(); }));
  uitest::settle();
  const auto& categories = panel.emojiView()->categories();
  EXPECT_EQ(categories.at(1).emojis.front(), "😃");
  // The recent row is filtered by the same answer: 😀 was stored first, so 😂 moves up.
  EXPECT_EQ(categories.at(0).emojis.front(), "😂");
  // The next panel knows it at once.
  ui::discardChild(*content_, panel);
  auto& again = showPanel();
  EXPECT_EQ(again.emojiView()->categories().at(1).emojis.front(), "😃");
}

TEST_F(ExpressionPanelTest, NoChatNoEmojiPageAndStickerClicksDoNothing) {
  expressions_->setOwn({{7, "s/a.png"}});
  container_->get(conversations::currentChatProvider)->setState(nullptr);
  auto& panel = showPanel();
  EXPECT_EQ(panel.emojiView(), nullptr);
  waitReloads();
  panel.sendCustomSticker({7, "s/a.png", false});
  uitest::settle();
  EXPECT_TRUE(send_->requests().empty());
  EXPECT_EQ(closes_, 0);
}

TEST_F(ExpressionPanelTest, CustomStickerGoesOutWithItsIdAndTheQuoteWhichIsThenCleared) {
  expressions_->setOwn({{7, "s/a.png"}, {8, "s/b.gif"}});
  composer::QuotedMessage quote;
  quote.msgId = "m-quoted";
  quote.preview = "小红: 你好";
  auto quoted = container_->get(composer::quotedMessageProvider, "p1");
  quoted->setState(quote);
  auto& panel = showPanel();
  waitReloads();
  auto& grid = customGrid(panel);
  ASSERT_EQ(grid.items().size(), 2u);
  auto* cell = dynamic_cast<ui::TapArea*>(grid.cellOf(7));
  ASSERT_NE(cell, nullptr);
  cell->activate();
  ASSERT_TRUE(waitRequests(1));
  const auto& r = send_->requests()[0];
  EXPECT_EQ(r.contenttype(), proto::CONTENT_TYPE_EXPRESSION);
  EXPECT_EQ(r.content().imagename(), "s/a.png");
  // A custom sticker is named by expressionid and leaves the sticker and pack ids at 0. A pack
  // sticker does the reverse, with expressionid sent as the text 0.
  EXPECT_EQ(r.content().expressionid(), "7");
  EXPECT_EQ(r.content().stickerid(), 0);
  EXPECT_EQ(r.content().stickerpackid(), 0);
  EXPECT_EQ(r.parentid(), "m-quoted");
  EXPECT_FALSE(quoted->state().present());
  EXPECT_EQ(closes_, 1);
}

TEST_F(ExpressionPanelTest, PackStickerGoesOutWithExpressionIdZeroAndItsIds) {
  const std::int64_t pack = stickers_->addPack(
      "猫咪", sendertest::kMe, {{41, "招手", "p/41.png"}, {42, "睡觉", "p/42.gif"}});
  auto& panel = showPanel();
  // Two fixed tabs plus one for the pack; the third appears only once the pack list has arrived.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return panel.tabCount() == 3; }));
  panel.selectTab(2);
  auto* grid = panel.packGrid(pack);
  ASSERT_NE(grid, nullptr);
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    uitest::settle();
    return grid->boundCells() == 2;
  }));
  EXPECT_NE(uitest::findLabel(*grid, "睡觉"), nullptr);
  dynamic_cast<ui::TapArea*>(grid->cellOf(42))->activate();
  ASSERT_TRUE(waitRequests(1));
  const auto& r = send_->requests()[0];
  EXPECT_EQ(r.content().imagename(), "p/42.gif");
  EXPECT_EQ(r.content().expressionid(), "0");
  EXPECT_EQ(r.content().stickerid(), 42);
  EXPECT_EQ(r.content().stickerpackid(), pack);
  EXPECT_EQ(closes_, 1);
}

TEST_F(ExpressionPanelTest, PinAndDeleteReloadTheListAndARefusalShowsItsMsg) {
  expressions_->setOwn({{7, "s/a.png"}, {8, "s/b.png"}, {9, "s/c.png"}});
  auto& panel = showPanel();
  waitReloads();
  auto& grid = customGrid(panel);
  const auto ids = [&] {
    std::vector<std::int64_t> out;
    for (const auto& item : grid.items()) out.push_back(item.id);
    return out;
  };
  ASSERT_EQ(ids(), (std::vector<std::int64_t>{7, 8, 9}));
  grid.onMenuItem(grid.items()[2], composer::kExpressionPinTitle);
  EXPECT_TRUE(waitToast(composer::kExpressionPinned));
  // The next step depends on this wait: items()[1] is 7 only in the reloaded order 9, 7, 8. In the
  // old order it would be 8.
  ASSERT_TRUE(testsupport::runLoopUntil([&] {
    return ids() == std::vector<std::int64_t>{9, 7, 8};
  }));
  grid.onMenuItem(grid.items()[1], composer::kExpressionDeleteTitle);
  EXPECT_TRUE(waitToast(composer::kExpressionDeleted));
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return ids() == std::vector<std::int64_t>{9, 8}; }));
  EXPECT_EQ(expressions_->toppingRequests(), std::vector<std::int64_t>{9});
  EXPECT_EQ(expressions_->deleteRequests(), std::vector<std::int64_t>{7});

  const int lists = expressions_->listRequests();
  expressions_->setRefusal("不能这样做");
  grid.onMenuItem(grid.items()[1], composer::kExpressionPinTitle);
  EXPECT_TRUE(waitToast("不能这样做"));
  uitest::settle();
  EXPECT_EQ(expressions_->listRequests(), lists);  // no reload after a refusal
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{9, 8}));
}

TEST_F(ExpressionPanelTest, AListingCodeOtherThanOneToastsAndKeepsTheList) {
  expressions_->setOwn({{7, "s/a.png"}});
  auto list = container_->get(composer::customStickersProvider);
  core::blockOn(list->reloadExpressions());
  ASSERT_EQ(list->state().size(), 1u);
  // A reply with code 0 shows a toast, while an HTTP 500 further down shows none; in both cases
  // the sticker loaded before stays in the list.
  expressions_->setListCode(0);
  core::blockOn(list->reloadExpressions());
  EXPECT_TRUE(waitToast("网络错误"));
  EXPECT_EQ(list->state().size(), 1u);
  // A failed request is only logged.
  expressions_->setHttpStatus(500);
  const auto before = toastTexts().size();
  core::blockOn(list->reloadExpressions());
  uitest::settle();
  EXPECT_EQ(toastTexts().size(), before);
  EXPECT_EQ(list->state().size(), 1u);
}

TEST_F(ExpressionPanelTest, AHoveredGifMovesAndAnUnhoveredOneStaysStill) {
  expressions_->setOwn({{7, "s/wave.gif"}, {8, "s/still.png"}});
  auto& panel = showPanel();
  waitReloads();
  auto& grid = customGrid(panel);
  const auto pictureShown = [&](std::int64_t id) {
    return testsupport::runLoopUntil([&] {
             uitest::settle();
             // Looked up in each round because hovering swaps the still for a GIF view. The image
             // to watch is in whichever of the two exists.
             auto* p = grid.pictureOf(id);
             ui::CachedNetworkImage* image = !p           ? nullptr
                                             : p->still() ? p->still()
                                             : p->gif()   ? &p->gif()->image()
                                                          : nullptr;
             return image && image->phase() == ui::CachedNetworkImage::Phase::shown;
           }) &&
           settleFade();
  };
  ASSERT_TRUE(pictureShown(7));
  const auto stillFrames = samples(*grid.pictureOf(7));
  clock_.advance(700ms);
  uitest::settle();
  EXPECT_EQ(samples(*grid.pictureOf(7)), stillFrames);  // the thumbnail is a still

  auto* cell = grid.cellOf(7);
  uitest::crossing(*cell, true);
  EXPECT_TRUE(container_->get(composer::customStickersProvider)->state()[0].hovered);
  ASSERT_TRUE(pictureShown(7));
  ASSERT_NE(grid.pictureOf(7)->gif(), nullptr);
  const auto first = samples(*grid.pictureOf(7));
  bool moved = false;
  // Ten steps of 150 ms cover 1.5 seconds of the GIF. The loop ends at the first change, and one
  // step alone might fall within a single frame.
  for (int step = 0; step < 10 && !moved; ++step) {
    clock_.advance(150ms);
    uitest::settle();
    moved = samples(*grid.pictureOf(7)) != first;
  }
  EXPECT_TRUE(moved);
  uitest::crossing(*grid.cellOf(7), false);
  EXPECT_FALSE(container_->get(composer::customStickersProvider)->state()[0].hovered);
  EXPECT_EQ(grid.pictureOf(7)->gif(), nullptr);
}

TEST_F(ExpressionPanelTest, AStoredTabBeyondAShrunkPackListShowsTheEmojiTab) {
  const std::int64_t a = stickers_->addPackOf("甲", sendertest::kMe, 3);
  stickers_->addPackOf("乙", sendertest::kMe, 3);
  auto& panel = showPanel();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return panel.tabCount() == 4; }));
  panel.selectTab(3);
  EXPECT_EQ(panel.selectedTab(), 3);
  // Both packs go while the panel is open.
  auto packs = container_->get(composer::stickerPackListProvider);
  // An empty order takes both packs out. The selection goes to tab 0 rather than to the nearest
  // tab left, and a pack's grid is dropped with its tab.
  packs->showOrder({});
  uitest::settle();
  EXPECT_EQ(panel.tabCount(), 2);
  EXPECT_EQ(panel.selectedTab(), 0);
  EXPECT_EQ(panel.shownPage(), panel.emojiView());
  EXPECT_EQ(panel.packGrid(a), nullptr);
}

TEST_F(ExpressionPanelTest, TheGearClosesThePanelAndOpensThePackManager) {
  auto& panel = showPanel();
  panel.tapGear();
  EXPECT_EQ(closes_, 1);
  uitest::settle();
  bool found = false;
  for (auto& route : ui::openDialogs(*content_)) {
    if (route->content() && uitest::findLabel(*route->content(), "我的表情包")) found = true;
  }
  EXPECT_TRUE(found);
}

TEST_F(ExpressionPanelTest, Screenshots) {
  expressions_->setOwn({{7, "s/a.png"},
                        {8, "s/b.gif"},
                        {9, "s/c.png"},
                        {10, "s/d.png"},
                        {11, "s/e.png"},
                        {12, "s/f.png"}});
  stickers_->addPackOf("小猫", sendertest::kMe, 12);
  prefs_->setString(ui::kRecentEmojisKey, recentOf({{"😂", 1}, {"👍", 1}, {"🎉", 1}}));
  auto& panel = showPanel();
  waitReloads();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return panel.tabCount() == 3; }));
  for (auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const std::string suffix = mode == ui::ChatThemeMode::light ? "light" : "dark";
    for (int tab = 0; tab < 3; ++tab) {
      panel.selectTab(tab);
      // Null on the emoji tab, where there are no sticker pictures to wait for.
      composer::ExpressionGrid* grid =
          tab == 1   ? panel.customGrid()
          : tab == 2 ? panel.packGrid(stickers_->listOf(sendertest::kMe)[0].id)
                     : nullptr;
      if (grid) {
        // Every picture arrived, then faded in on the test's clock.
        testsupport::runLoopUntil([&] {
          uitest::settle();
          if (grid->boundCells() != static_cast<int>(grid->items().size())) return false;
          for (const auto& item : grid->items()) {
            auto* p = grid->pictureOf(item.id);
            // Nothing is hovered, so the GIF sticker also shows a still; a missing one means its
            // picture isn't ready.
            if (!p || !p->still() || p->still()->phase() != ui::CachedNetworkImage::Phase::shown) {
              return false;
            }
          }
          return true;
        });
        settleFade();
      }
      const char* names[] = {"emoji", "custom", "pack"};
      uitest::writeSnapshot(panel, std::string("expression_panel_") + names[tab] + "_" + suffix,
                            ui::palette().background);
    }
  }
}

}  // namespace
