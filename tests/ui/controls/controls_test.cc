#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <cstdlib>

#include "core/async/manual_clock.h"
#include "tests/support/loop.h"
#include "tests/ui/support/freed_watch.h"
#include "tests/ui/support/ui_test.h"
#include "ui/controls/composer_toolbar_button.h"
#include "ui/controls/feature_card.h"
#include "ui/controls/menu_entry.h"
#include "ui/controls/searchable_select.h"

namespace {

using namespace std::chrono_literals;

std::string fixture(const std::string& name) {
  const char* src = std::getenv("LARKBAY_SOURCE_DIR");
  return std::string(src ? src : ".") + "/tests/ui/controls/fixtures/" + name;
}

class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::haveDisplay()) GTEST_SKIP() << "no display";
    win_ = std::make_unique<uitest::TestWindow>(480, 480);
    box_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    box_->set_border_width(16);
    win_->setContent(*box_);
  }
  void TearDown() override { win_.reset(); }
  template <class W>
  W* add(W* w) {
    w->set_halign(Gtk::ALIGN_START);
    box_->pack_start(*w, false, false);
    box_->show_all();
    uitest::settle();
    return w;
  }
  static std::string rowText(ui::SearchableSelect& s, std::size_t i) {
    auto* label = uitest::findWidget(*s.row(i), [](Gtk::Widget& w) {
      return w.get_style_context()->has_class("select-row-label");
    });
    return label ? static_cast<Gtk::Label*>(label)->get_text() : "";
  }

  std::unique_ptr<uitest::TestWindow> win_;
  Gtk::Box* box_ = nullptr;
};

TEST_F(Controls, SelectOpensOnFocusRanksWhileTypingAndPicks) {
  core::ScopedManualClock clock;
  std::vector<std::string> changes;
  auto* s = add(Gtk::make_managed<ui::SearchableSelect>(
      ui::SearchableSelect::Params{"基础模型",
                                   "选择或者输入基础模型",
                                   {"gpt-4o", "gpt-4", "claude"},
                                   "name",
                                   "",
                                   [&](const std::string& v) { changes.push_back(v); }}));
  EXPECT_FALSE(s->open());
  s->field().grab_focus();
  uitest::settle();
  EXPECT_TRUE(s->open());
  EXPECT_EQ(s->row(0)->get_name(), "item_0");
  EXPECT_EQ(rowText(*s, 0), "gpt-4o");

  s->field().set_text("gpt-4");
  uitest::settle();
  EXPECT_EQ(rowText(*s, 0), "gpt-4");
  EXPECT_EQ(rowText(*s, 1), "gpt-4o");
  EXPECT_EQ(rowText(*s, 2), "claude");
  EXPECT_EQ(changes.back(), "gpt-4");

  s->pick(1);
  uitest::settle();
  EXPECT_EQ(s->field().get_text(), "gpt-4o");
  EXPECT_EQ(changes.back(), "gpt-4o");
  EXPECT_FALSE(s->open());
  EXPECT_FALSE(s->field().is_focus());

  // A name that is not in the list is reported as typed.
  s->field().grab_focus();
  s->field().set_text("my-own-model");
  s->field().activate();
  uitest::settle();
  EXPECT_EQ(changes.back(), "my-own-model");
  EXPECT_FALSE(s->field().is_focus());
}

TEST_F(Controls, SelectClosesAShortWhileAfterLosingFocus) {
  core::ScopedManualClock clock;
  auto* other = add(Gtk::make_managed<Gtk::Entry>());
  auto* s = add(Gtk::make_managed<ui::SearchableSelect>(
      ui::SearchableSelect::Params{"", "", {"a", "b"}, "name", "", {}}));
  s->field().grab_focus();
  uitest::settle();
  ASSERT_TRUE(s->open());
  other->grab_focus();
  uitest::settle();
  EXPECT_TRUE(s->open());  // a tap on a suggestion lands in this time
  clock.advance(149ms);
  EXPECT_TRUE(s->open());
  clock.advance(1ms);
  EXPECT_FALSE(s->open());

  // The arrow opens the list through the focus, and toggles it while focused.
  s->arrow().clicked();
  uitest::settle();
  EXPECT_TRUE(s->open());
  s->arrow().clicked();
  EXPECT_FALSE(s->open());
  s->arrow().clicked();
  EXPECT_TRUE(s->open());
}

TEST_F(Controls, SelectWithoutItemsNeverOpensButReportsTyping) {
  std::vector<std::string> changes;
  auto* s = add(Gtk::make_managed<ui::SearchableSelect>(ui::SearchableSelect::Params{
      "", "", {}, "name", "", [&](const std::string& v) { changes.push_back(v); }}));
  EXPECT_FALSE(s->arrow().get_sensitive());
  s->field().grab_focus();
  s->field().set_text("x");
  s->field().set_text("xy");
  uitest::settle();
  EXPECT_FALSE(s->open());
  EXPECT_EQ(changes, (std::vector<std::string>{"x", "xy"}));
}

TEST_F(Controls, SelectTakesNewParameters) {
  ui::SearchableSelect::Params p{"", "", {"alpha", "beta"}, "name", "alpha", {}};
  auto* s = add(Gtk::make_managed<ui::SearchableSelect>(p));
  EXPECT_EQ(s->field().get_text(), "alpha");
  s->field().set_text("be");  // typed by the user
  s->update(p);               // same value: the typed text stays
  EXPECT_EQ(s->field().get_text(), "be");
  p.items = {"gamma", "beta", "bet"};
  s->update(p);  // new items are ranked for the current text
  EXPECT_EQ(s->filtered().front(), "beta");
  p.value = "gamma";
  s->update(p);
  EXPECT_EQ(s->field().get_text(), "gamma");
}

TEST_F(Controls, SelectFreesTheRowsItReplaces) {
  auto* s = add(Gtk::make_managed<ui::SearchableSelect>(
      ui::SearchableSelect::Params{"", "", {"alpha", "beta"}, "name", "", {}}));
  s->field().grab_focus();
  uitest::settle();
  uitest::FreedWatch oldRow(*s->row(0));
  s->field().set_text("be");
  testsupport::drainLoop();
  EXPECT_TRUE(oldRow.freed());
  EXPECT_EQ(rowText(*s, 0), "beta");
}

TEST_F(Controls, MenuEntryHighlightFollowsThePointerOnly) {
  int taps = 0;
  auto* plain = add(Gtk::make_managed<ui::MenuEntry>("我的任务", [&] { ++taps; }));
  auto* withIcon = add(Gtk::make_managed<ui::MenuEntry>(
      "设置", [] {}, Gtk::make_managed<Gtk::Image>("emblem-system-symbolic", Gtk::ICON_SIZE_MENU)));
  // Without an icon the title is the row's first part.
  auto children = plain->row().get_children();
  ASSERT_FALSE(children.empty());
  EXPECT_NE(dynamic_cast<Gtk::Label*>(children.front()), nullptr);
  EXPECT_EQ(withIcon->row().get_children().size(), 3u);

  EXPECT_FALSE(plain->row().get_style_context()->has_class("hovered"));
  uitest::crossing(*plain, true);
  EXPECT_TRUE(plain->row().get_style_context()->has_class("hovered"));
  uitest::clickAt(*plain, 10, 10);
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(plain->row().get_style_context()->has_class("hovered"));
  uitest::crossing(*plain, false);
  EXPECT_FALSE(plain->row().get_style_context()->has_class("hovered"));
}

TEST_F(Controls, ToolbarButtonColoursAndTooltip) {
  core::ScopedManualClock clock;
  int taps = 0;
  auto* active = add(Gtk::make_managed<ui::ComposerToolbarButton>(
      fixture("markdown.svg"), [&] { ++taps; }, true, "Markdown 模式"));
  auto* plain = add(Gtk::make_managed<ui::ComposerToolbarButton>(
      fixture("markdown.svg"), [] {}, false, ""));
  const ui::AppPalette& p = ui::palette();
  EXPECT_EQ(active->get_tooltip_text(), "Markdown 模式");
  EXPECT_FALSE(plain->get_has_tooltip());
  EXPECT_EQ(active->iconColor(), p.primary);
  EXPECT_EQ(active->backgroundColor(), p.itemSelected);
  uitest::crossing(*active, true);
  EXPECT_EQ(active->iconColor(), p.primary);  // active wins over hover
  EXPECT_EQ(active->backgroundColor(), p.itemSelected);

  EXPECT_EQ(plain->iconColor(), p.mutedForeground);
  EXPECT_EQ(plain->backgroundColor(), 0u);
  // The icon's own colours are replaced: every painted pixel has the state's colour.
  int painted = 0;
  for (int y = 5; y < 27; ++y) {
    for (int x = 5; x < 27; ++x) {
      const ui::Argb px = uitest::pixelAt(*plain, x, y, 0);
      if (ui::alphaOf(px) < 0.25) continue;
      ++painted;
      for (int shift : {16, 8, 0}) {
        EXPECT_NEAR(static_cast<int>((px >> shift) & 0xFF),
                    static_cast<int>((p.mutedForeground >> shift) & 0xFF), 3)
            << x << "," << y;
      }
    }
  }
  EXPECT_GT(painted, 40);

  uitest::crossing(*plain, true);
  EXPECT_EQ(plain->iconColor(), p.inputText);
  EXPECT_EQ(plain->backgroundColor(), p.itemHover);
  clock.advance(200ms);
  uitest::settle();
  EXPECT_EQ(uitest::pixelAt(*plain, 2, 16, 0), p.itemHover);  // the faded-in background

  uitest::clickAt(*active, 16, 16);
  EXPECT_EQ(taps, 1);
}

TEST_F(Controls, FeatureCardFadesToTheHoveredLookAndBack) {
  core::ScopedManualClock clock;
  const std::string text(200, 'w');
  auto* card =
      add(Gtk::make_managed<ui::FeatureCard>(fixture("markdown.svg"), "任务中心", text, 200));
  EXPECT_EQ(card->get_allocated_height(), ui::kFeatureCardHeight);
  EXPECT_EQ(card->get_allocated_width(), 200);
  auto* layout = card->description().get_layout()->gobj();
  EXPECT_EQ(pango_layout_get_line_count(layout), 2);
  EXPECT_TRUE(pango_layout_is_ellipsized(layout));

  uitest::crossing(*card, true);
  EXPECT_TRUE(card->hovered());
  clock.advance(100ms);
  EXPECT_GT(card->tint(), 0.2);
  EXPECT_LT(card->tint(), 0.8);
  clock.advance(100ms);
  EXPECT_DOUBLE_EQ(card->tint(), 1);
  uitest::crossing(*card, false);
  clock.advance(200ms);
  EXPECT_DOUBLE_EQ(card->tint(), 0);

  uitest::usePalette(ui::ChatThemeMode::dark);
  EXPECT_EQ(ui::FeatureCard::hoveredLook().fill, 0x4D5B21B6u);  // navItemSelected at 30 %
  uitest::usePalette(ui::ChatThemeMode::light);
}

TEST_F(Controls, Snapshots) {
  core::ScopedManualClock clock;
  win_->window().resize(480, 720);
  for (auto [mode, name] :
       {std::pair{ui::ChatThemeMode::light, "light"}, std::pair{ui::ChatThemeMode::dark, "dark"}}) {
    uitest::usePalette(mode);
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    page->set_border_width(16);
    auto* select = Gtk::make_managed<ui::SearchableSelect>(ui::SearchableSelect::Params{
        "基础模型",
        "选择或者输入基础模型，列表中未列出的模型，直接输入模型名称即可",
        {nlohmann::json{{"name", "gpt-4o"}, {"tag", "OpenAI"}},
         nlohmann::json{{"name", "deepseek-chat"}, {"tag", "深度求索"}}, "claude-3-5-sonnet"},
        "name",
        "",
        {}});
    page->pack_start(*select, false, false);
    auto* menus = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    auto* hot = Gtk::make_managed<ui::MenuEntry>("我的收藏", [] {});
    menus->pack_start(*hot, false, false);
    menus->pack_start(
        *Gtk::make_managed<ui::MenuEntry>(
            "设置", [] {},
            Gtk::make_managed<Gtk::Image>("emblem-system-symbolic", Gtk::ICON_SIZE_MENU)),
        false, false);
    page->pack_start(*menus, false, false);
    auto* tools = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
    auto* toolActive = Gtk::make_managed<ui::ComposerToolbarButton>(
        fixture("markdown.svg"), [] {}, true, "Markdown 模式");
    auto* toolHot = Gtk::make_managed<ui::ComposerToolbarButton>(
        fixture("markdown.svg"), [] {}, false, "");
    tools->pack_start(*toolActive, false, false);
    tools->pack_start(*toolHot, false, false);
    tools->pack_start(*Gtk::make_managed<ui::ComposerToolbarButton>(
                          fixture("markdown.svg"), [] {}, false, ""),
                      false, false);
    page->pack_start(*tools, false, false);
    auto* cards = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 16);
    auto* cardHot = Gtk::make_managed<ui::FeatureCard>(
        fixture("markdown.svg"), "任务中心", "完成任务领取金币，每天都有新的任务等你来挑战", 190);
    cards->pack_start(*cardHot, false, false);
    cards->pack_start(*Gtk::make_managed<ui::FeatureCard>(fixture("markdown.svg"), "会员中心",
                                                          "开通会员享受更多权益", 190),
                      false, false);
    page->pack_start(*cards, false, false);
    win_->setContent(*page);
    select->field().grab_focus();
    uitest::crossing(*hot, true);
    uitest::crossing(*toolHot, true);
    uitest::crossing(*cardHot, true);
    clock.advance(300ms);
    uitest::settle();
    uitest::writeSnapshot(*page, std::string("controls/controls_") + name, ui::palette().surface);
  }
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
