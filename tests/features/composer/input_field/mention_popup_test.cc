#include <algorithm>

#include "features/composer/composer_input_actions.h"
#include "tests/features/composer/input_field/input_test_env.h"
#include "tests/ui/support/freed_watch.h"

namespace inputtest {
namespace {

class MentionPopupTest : public InputFieldTest {
 protected:
  void SetUp() override {
    InputFieldTest::SetUp();
    if (IsSkipped()) return;
    members->putMembers(kGroup, {standin::groupMember(kGroup, "u1", "Amy"),
                                 standin::groupMember(kGroup, "u2", "Tom (work)"),
                                 standin::groupMember(kGroup, "u3", "Webster")});
    proto::Bot weather;
    weather.set_botid("b1");
    weather.set_botname("Weather");
    lists->putGroupBots(kGroup, {weather}, {}, {});
  }

  const std::vector<proto::GroupMember>& candidates() {
    return container->get(composer::mentionCandidatesProvider)->state().list;
  }
  int selected() { return container->get(composer::selectedMentionIndexProvider)->get(); }
};

TEST_F(MentionPopupTest, AtListsMembersThenBotsAndTheKeywordNarrowsThem) {
  type("hi ");
  type("@");
  ASSERT_TRUE(waitFor([&] { return popup->rowCount() == 4; }));
  EXPECT_EQ(candidates()[3].user().nickname(), "Weather");
  EXPECT_EQ(candidates()[3].userlevel(), composer::kBotCandidateLevel);
  EXPECT_EQ(container->get(composer::mentionCandidatesProvider)->state().atOffset, 3);
  EXPECT_NE(uitest::findLabel(*popup, composer::kBotTag), nullptr);
  EXPECT_EQ(popup->highlightedRow(), 0);
  uitest::writeSnapshot(*window->window().get_child(), "composer/mention_popup",
                        ui::palette().background);

  type("We");
  // Members by the service's search, the bot by case-insensitive containment.
  // "W" alone may give two rows too, and the service may take the two searches in either
  // order: only the newer answer fills the list.
  ASSERT_TRUE(waitFor([&] {
    const auto asked = members->keywords();
    return std::find(asked.begin(), asked.end(), "We") != asked.end() && popup->rowCount() == 2;
  }));
  EXPECT_EQ(candidates()[0].user().nickname(), "Webster");
  EXPECT_EQ(candidates()[1].user().nickname(), "Weather");

  // The caret before the "@": typing closes the popup and leaves the text.
  controllerOf().setSelection(composer::TextSelection::collapsed(1));
  type("o");
  EXPECT_EQ(popup->rowCount(), 0);
  EXPECT_FALSE(popup->get_visible());
  EXPECT_EQ(controllerOf().text(), "hoi @We");
}

TEST_F(MentionPopupTest, ArrowsWrapAndEnterCompletesTheHighlightedMember) {
  type("@");
  ASSERT_TRUE(waitFor([&] { return popup->rowCount() == 4; }));
  press(GDK_KEY_Up);
  EXPECT_EQ(selected(), 3);
  EXPECT_EQ(container->get(composer::mentionPopupScrollController)->get(), 3 * 40);
  press(GDK_KEY_Down);
  EXPECT_EQ(selected(), 0);
  press(GDK_KEY_Down);
  EXPECT_EQ(selected(), 1);
  EXPECT_EQ(popup->highlightedRow(), 1);
  // The caret did not move: the keys went to the list.
  EXPECT_EQ(controllerOf().selection(), composer::TextSelection::collapsed(1));

  press(GDK_KEY_Return);
  EXPECT_EQ(controllerOf().text(), "@Tom (work)(u2) ");
  EXPECT_EQ(popup->rowCount(), 0);
  EXPECT_TRUE(sends().empty());
  type("看");
  press(GDK_KEY_Return);
  ASSERT_TRUE(waitFor([&] { return sends().size() == 1; }));
  EXPECT_EQ(sends()[0].content().text(), "@Tom (work) 看");
  ASSERT_EQ(sends()[0].content().at_size(), 1);
  EXPECT_EQ(sends()[0].content().at(0), "u2");
}

TEST_F(MentionPopupTest, AStaleIndexBeyondAShrunkenListChoosesNothing) {
  type("@");
  ASSERT_TRUE(waitFor([&] { return popup->rowCount() == 4; }));
  container->get(composer::selectedMentionIndexProvider)->set(3);
  // The list shrinks under the index (a newer answer), which is not reset.
  container->get(composer::mentionCandidatesProvider)->setList({candidates()[0]});
  EXPECT_EQ(popup->highlightedRow(), -1);
  press(GDK_KEY_Return);
  EXPECT_EQ(controllerOf().text(), "@");
  EXPECT_TRUE(sends().empty());
}

TEST_F(MentionPopupTest, ClickingABotCompletesTheTokenAndKeepsTheKeyword) {
  type("@");
  ASSERT_TRUE(waitFor([&] { return popup->rowCount() == 4; }));
  type("wea");
  ASSERT_TRUE(waitFor([&] { return popup->rowCount() == 1; }));
  // The click empties the list from inside the row's own handler; the row still goes.
  uitest::FreedWatch clicked(*uitest::findByClass(*popup, "mention-row"));
  popup->clickRow(0);
  uitest::settle();
  EXPECT_EQ(controllerOf().text(), "@Weather(b1) wea");
  EXPECT_EQ(popup->rowCount(), 0);
  testsupport::drainLoop();
  EXPECT_TRUE(clicked.freed());
  // A failed member list leaves the list as it was: still closed.
  members->setOffline(true);
  const auto asked = members->keywords().size();
  type("@");
  ASSERT_TRUE(waitFor([&] { return members->keywords().size() > asked; }));
  testsupport::drainLoop();
  EXPECT_EQ(popup->rowCount(), 0);
}

}  // namespace
}  // namespace inputtest
