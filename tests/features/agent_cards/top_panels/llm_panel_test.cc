// The LLM parameter panel: its chips, rows and choices, every keystroke stored without
// rebuilding the field, what a sent message carries and what a new sign-in shows.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/async/launch.h"
#include "core/async/manual_clock.h"
#include "features/composer/send_message.h"
#include "tests/features/agent_cards/top_panels/top_panels_env.h"

namespace toppanels {
namespace {

TEST(LlmSelectChoices, SplitsAtEveryHashAndKeepsEmptyChoices) {
  using V = std::vector<std::string>;
  // Four hashes make five pieces: nothing before the first, "a", nothing between the adjacent
  // pair, "b", nothing after the last.
  EXPECT_EQ(agent_cards::llmSelectChoices("#a##b#"), (V{"", "a", "", "b", ""}));
  EXPECT_EQ(agent_cards::llmSelectChoices("甲#乙"), (V{"甲", "乙"}));
  // There is one piece more than there are hashes, so empty options still give one empty choice
  // and a lone "#" gives two.
  EXPECT_EQ(agent_cards::llmSelectChoices(""), (V{""}));
  EXPECT_EQ(agent_cards::llmSelectChoices("#"), (V{"", ""}));
}

class LlmPanelTest : public TopPanelsTest {
 protected:
  // Set 0 is bot-a, with a city that has no value and a unit whose value "c" is not among its
  // options; set 1 is bot-b with one prefilled tone. The set and parameter numbers passed to
  // storedValue() follow this order.
  void serveGroupBots() {
    lists_->putLlmParams(
        kGroup, nlohmann::json::array(
                    {llmEntry("bot-a", "甲助手",
                              {inputParam("city", "城市"),
                               selectParam("unit", "单位", "#a##b#", "c")}),
                     llmEntry("bot-b", "乙助手", {inputParam("tone", "语气", "正式")})}));
  }
  // Collects the panel's buttons afresh on each call and keeps those with the bot chip class, so a
  // rebuilt panel never leaves a test with old pointers. Tests index the result by the bot's place
  // in the served list.
  std::vector<Gtk::Button*> chips() {
    std::vector<Gtk::Button*> out;
    std::vector<Gtk::Button*> all;
    collect(*llmPanel(), all);
    for (auto* b : all) {
      if (b->get_style_context()->has_class("llm-param-bot")) out.push_back(b);
    }
    return out;
  }
  // Finds a field by the placeholder that inputParam() builds from the label; null means that row
  // is not on show.
  Gtk::Entry* entry(const std::string& label) {
    return uitest::findEntry(*llmPanel(), "请输入" + label);
  }
  // Reads the notifier's state, not the widget. Inputs keep their text under "value" and selects
  // under "selectValue"; a missing key reads as "", and the contains() check is needed because
  // operator[] on const JSON must not be given an absent key.
  std::string storedValue(const std::string& chatId, int set, int param, const char* key) {
    const auto& p = params(chatId).state().llmParams.at(set).params.at(param);
    return p.contains(key) ? p[key].get<std::string>() : "";
  }
  Gtk::Button* buttonOfClass(const std::string& cls) {
    return dynamic_cast<Gtk::Button*>(uitest::findByClass(*body_, cls));
  }
};

TEST_F(LlmPanelTest, ChipsShowForTwoBotsOrAnyGroupButNotForOneBotInABotChat) {
  lists_->putLlmParams(kBot, nlohmann::json::array({llmEntry(kBot, "独苗", {inputParam("x", "X")})}));
  open(kBot, proto::CT_BOT);
  ASSERT_TRUE(waitParams(kBot, 1));
  uitest::settle();
  ASSERT_NE(llmPanel(), nullptr);
  EXPECT_EQ(llmPanel()->form(), agent_cards::LlmParamsPanel::Form::expanded);
  EXPECT_TRUE(chips().empty());
  // The container outlives the window, so the group chat below opens in the same session with only
  // the pane replaced.
  closeWindow();

  lists_->putLlmParams(kGroup,
                       nlohmann::json::array({llmEntry("bot-a", "甲助手", {inputParam("x", "X")})}));
  open(kGroup, proto::CT_GROUP);
  ASSERT_TRUE(waitParams(kGroup, 1));
  uitest::settle();
  ASSERT_EQ(chips().size(), 1u);
  EXPECT_TRUE(chips()[0]->get_style_context()->has_class("selected"));
}

TEST_F(LlmPanelTest, ASelectOffersEveryChoiceAndShowsNoneForAnUnknownValue) {
  serveGroupBots();
  open(kGroup, proto::CT_GROUP);
  ASSERT_TRUE(waitParams(kGroup, 2));
  uitest::settle();
  auto* select = first<Gtk::ComboBoxText>(*llmPanel());
  ASSERT_NE(select, nullptr);
  auto model = select->get_model();
  std::vector<std::string> choices;
  for (const auto& row : model->children()) {
    // Column 0 of a ComboBoxText model holds the visible text.
    Glib::ustring text;
    row.get_value(0, text);
    choices.push_back(text);
  }
  EXPECT_EQ(choices, (std::vector<std::string>{"", "a", "", "b", ""}));
  // GTK reports -1 when no row is active. The unknown value stays stored, as showing the select
  // must not overwrite it.
  EXPECT_EQ(select->get_active_row_number(), -1);  // "c" is not a choice
  EXPECT_EQ(storedValue(kGroup, 0, 1, "selectValue"), "c");

  // Row 3 of "", "a", "", "b", "" is "b"; set_active() emits the change signal, so the store
  // follows without a click.
  select->set_active(3);
  EXPECT_EQ(storedValue(kGroup, 0, 1, "selectValue"), "b");
}

TEST_F(LlmPanelTest, EveryKeystrokeIsStoredInTheSameFieldAndSurvivesCollapsing) {
  serveGroupBots();
  open(kGroup, proto::CT_GROUP);
  ASSERT_TRUE(waitParams(kGroup, 2));
  uitest::settle();
  Gtk::Entry* field = entry("城市");
  ASSERT_NE(field, nullptr);
  // Typed characters are sent to the window, which passes them to the focused widget.
  field->grab_focus();
  uitest::settle();
  const std::string typed = "上海浦";
  std::string sofar;
  // Iterating a ustring yields whole characters, not UTF-8 bytes, so sofar grows through "上", "上海"
  // and "上海浦".
  for (gunichar c : Glib::ustring(typed)) {
    uitest::typeCharacter(*window_, c);
    sofar += Glib::ustring(1, c);
    uitest::settle();
    EXPECT_EQ(storedValue(kGroup, 0, 0, "value"), sofar);
    // The same field, its caret where typing left it.
    ASSERT_EQ(entry("城市"), field);
    // GTK counts the caret in characters: 1, 2, 3 here, although each character takes three bytes.
    EXPECT_EQ(field->get_position(), static_cast<int>(Glib::ustring(sofar).size()));
  }

  buttonOfClass("llm-param-collapse")->clicked();
  uitest::settle();
  EXPECT_FALSE(params(kGroup).state().isOpen);
  EXPECT_EQ(llmPanel()->form(), agent_cards::LlmParamsPanel::Form::chip);
  buttonOfClass("llm-param-chip")->clicked();
  uitest::settle();
  ASSERT_NE(entry("城市"), nullptr);
  // The text can only match if the reopened panel fills its field from the stored value.
  EXPECT_EQ(entry("城市")->get_text(), typed);
}

TEST_F(LlmPanelTest, TheExpandedPanelsHeightFollowsItsRowsOverTwoHundredMilliseconds) {
  using namespace std::chrono_literals;
  // Stands in for real time before the animation starts, so the height moves only when the test
  // advances the clock.
  core::ScopedManualClock clock;
  lists_->putLlmParams(
      kGroup, nlohmann::json::array(
                  {llmEntry("bot-a", "甲助手", {inputParam("x", "X")}),
                   llmEntry("bot-b", "乙助手",
                            {inputParam("x", "X"), inputParam("y", "Y"), inputParam("z", "Z")})}));
  open(kGroup, proto::CT_GROUP);
  ASSERT_TRUE(waitParams(kGroup, 2));
  uitest::settle();
  auto* height = first<agent_cards::LlmPanelHeight>(*llmPanel());
  ASSERT_NE(height, nullptr);
  const int before = height->get_allocated_height();
  ASSERT_GT(before, 0);

  chips()[1]->clicked();
  uitest::settle();
  EXPECT_TRUE(height->animating());
  EXPECT_EQ(height->get_allocated_height(), before);  // no time has passed yet
  int minimum = 0, target = 0;
  // The child's natural height at the present width is where the animation must end; the wrapper's
  // own allocation still lags behind it.
  height->get_child()->get_preferred_height_for_width(height->get_allocated_width(), minimum,
                                                      target);
  // Three rows against one must leave a clear distance, so that a halfway height can be told from
  // both ends.
  ASSERT_GT(target, before + 20);

  clock.advance(100ms);
  // Advancing the clock does not lay anything out by itself; the loop has to run before the
  // allocation changes.
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return height->get_allocated_height() > before; }));
  const int halfway = height->get_allocated_height();
  EXPECT_LT(halfway, target);
  // 100 + 150 = 250 ms, past the 200 ms duration, so the animation has ended even before the last
  // layout.
  clock.advance(150ms);
  EXPECT_FALSE(height->animating());
  EXPECT_TRUE(testsupport::runLoopUntil([&] { return height->get_allocated_height() == target; }));
}

TEST_F(LlmPanelTest, ASentMessageCarriesTheChosenBotsValues) {
  serveGroupBots();
  open(kGroup, proto::CT_GROUP);
  ASSERT_TRUE(waitParams(kGroup, 2));
  uitest::settle();
  ASSERT_EQ(chips().size(), 2u);
  chips()[1]->clicked();
  uitest::settle();
  EXPECT_EQ(params(kGroup).state().selectedIndex, 1);
  EXPECT_TRUE(chips()[1]->get_style_context()->has_class("selected"));
  Gtk::Entry* tone = entry("语气");
  ASSERT_NE(tone, nullptr);
  EXPECT_EQ(tone->get_text(), "正式");
  // set_text() emits the same change signal as typing, so the new tone reaches the stored state.
  tone->set_text("轻松");
  // Collapsed or not, the values go out.
  buttonOfClass("llm-param-collapse")->clicked();
  uitest::settle();

  proto::Content content;
  content.set_text("你好");
  core::blockOn(composer::sendMessage(*container_, "m-1", proto::CT_GROUP, kGroup, 0,
                                      proto::CONTENT_TYPE_TEXT, content, "", {}));
  ASSERT_EQ(send_->requests().size(), 1u);
  // The values travel as JSON text inside the message content, hence the second parse.
  const auto sent = nlohmann::json::parse(send_->requests()[0].content().llmparams());
  // One entry only: bot-b's tone. The two parameters of bot-a, which is not chosen, stay out.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["id"], "tone");
  EXPECT_EQ(sent[0]["value"], "轻松");
  EXPECT_EQ(sent[0]["botId"], "bot-b");
}

TEST_F(LlmPanelTest, AChoiceBeyondTheListShowsTheLastBotAndStoresNothing) {
  serveGroupBots();
  open(kGroup, proto::CT_GROUP);
  ASSERT_TRUE(waitParams(kGroup, 2));
  uitest::settle();
  // Sets the index directly, past the two sets that exist (0 and 1); copyWith leaves the rest of
  // the state as it was.
  params(kGroup).setState(agent_cards::copyWith(params(kGroup).state(), {.selectedIndex = 5}));
  uitest::settle();
  ASSERT_NE(entry("语气"), nullptr);  // the last bot's rows
  EXPECT_EQ(entry("城市"), nullptr);
  for (auto* chip : chips()) EXPECT_FALSE(chip->get_style_context()->has_class("selected"));
  entry("语气")->set_text("不会保存");
  EXPECT_EQ(storedValue(kGroup, 1, 0, "value"), "正式");
  EXPECT_FALSE(params(kGroup).selectedLlmParam());
}

TEST_F(LlmPanelTest, AfterSignOutAndANewSignInThePanelShowsTheServersValuesOnly) {
  serveGroupBots();
  open(kGroup, proto::CT_GROUP);
  ASSERT_TRUE(waitParams(kGroup, 2));
  uitest::settle();
  entry("城市")->set_text("旧账号的城市");
  // Proves the old value really was stored, without which the empty field at the end would show
  // nothing.
  ASSERT_EQ(storedValue(kGroup, 0, 0, "value"), "旧账号的城市");
  closeWindow();

  app::resetSessionProviders(*container_->get(app::sessionResetProvider));
  // The new token is saved before the chat opens again, so the second load runs under the new
  // sign-in.
  core::saveSessionToken("token-next-account");
  open(kGroup, proto::CT_GROUP);
  ASSERT_TRUE(waitParams(kGroup, 2));
  uitest::settle();
  ASSERT_NE(entry("城市"), nullptr);
  EXPECT_EQ(entry("城市")->get_text(), "");
  EXPECT_EQ(storedValue(kGroup, 0, 0, "value"), "");
}

}  // namespace
}  // namespace toppanels
