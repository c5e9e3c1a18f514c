#include "features/composer/mention_text_controller.h"

#include <gtest/gtest.h>

#include "core/state/container.h"
#include "features/composer/mention_text_unicode.h"

namespace composer {
namespace {

struct Controller : ::testing::Test {
  std::shared_ptr<FocusNode> focus = core::makeHolder<FocusNode>();
  MentionTextController c{focus};

  void type(const std::string& s) {
    const auto sel = c.selection();
    c.replaceRange(sel.start(), sel.end(), s);
  }
  // What a backspace in the field does: the character before the caret goes.
  void backspace() {
    const int caret = c.selection().base;
    c.replaceRange(caret - 1, caret, "");
  }
};

TEST_F(Controller, InsertAtCursorReplacesAValidSelectionAndAppendsWithoutOne) {
  c.setText("hello world", TextSelection{6, 11});
  insertAtCursor(c, "there");
  EXPECT_EQ(c.text(), "hello there");
  EXPECT_EQ(c.selection(), TextSelection::collapsed(11));

  // No caret (a pushed draft): the draft stays and the text goes at its end.
  c.applySyncedInput("draft from phone");
  ASSERT_FALSE(c.selection().valid());
  insertAtCursor(c, "\n");
  EXPECT_EQ(c.text(), "draft from phone\n");
  EXPECT_EQ(c.selection(), TextSelection::collapsed(17));
  EXPECT_GE(focus->focusRequests(), 2);
}

TEST_F(Controller, InsertMentionRecordsOneTokenThatABackspaceRemovesWhole) {
  c.setText("hi ", TextSelection::collapsed(3));
  insertMention(c, "@Tom (work)", "42");
  EXPECT_EQ(c.text(), "hi @Tom (work)(42) ");
  ASSERT_EQ(c.mentions().size(), 1u);
  EXPECT_EQ(c.mentions()[0], (MentionRange{3, 19, "42", "@Tom (work)"}));
  EXPECT_EQ(c.selection(), TextSelection::collapsed(19));

  backspace();
  EXPECT_EQ(c.text(), "hi ");
  EXPECT_EQ(c.selection(), TextSelection::collapsed(3));
  EXPECT_TRUE(c.mentions().empty());
}

TEST_F(Controller, RecordedRangesFollowEditsBeforeThemAndDieWhenCutInto) {
  c.setText("", TextSelection::collapsed(0));
  insertMention(c, "@A@b", "1");  // a nickname with "@" in it
  type("x");
  c.setSelection(TextSelection::collapsed(0));
  type("中文");
  ASSERT_EQ(c.mentions().size(), 1u);
  EXPECT_EQ(c.mentions()[0].start, 2);
  EXPECT_EQ(c.mentions()[0].end, 2 + 8);  // "@A@b(1) "
  // Selecting across the token's end and typing takes the whole token away.
  c.setSelection(TextSelection{6, 12});
  type("!");
  EXPECT_EQ(c.text(), "中文!");
  EXPECT_TRUE(c.mentions().empty());
}

TEST_F(Controller, UnrecordedTokenFallsBackToTheDeletionPattern) {
  // A pushed draft has no recorded ranges.
  c.applySyncedInput("hi @Alice(1024) ");
  c.setSelection(TextSelection::collapsed(16));
  backspace();
  EXPECT_EQ(c.text(), "hi ");
  EXPECT_EQ(c.selection(), TextSelection::collapsed(3));

  // A character typed after ")" of a token that lost its blank takes the token with it.
  c.applySyncedInput("@Bob(7)x");
  c.setSelection(TextSelection::collapsed(8));
  backspace();
  EXPECT_EQ(c.text(), "");
  // Text that is no token deletes one character.
  c.applySyncedInput("a(b) ");
  c.setSelection(TextSelection::collapsed(5));
  backspace();
  EXPECT_EQ(c.text(), "a(b)");
}

TEST_F(Controller, InsertMentionAtKeepsTheKeywordAfterTheToken) {
  c.setText("hi @ab", TextSelection::collapsed(6));
  c.insertMentionAt("Bob", "7", 3);
  EXPECT_EQ(c.text(), "hi @Bob(7) ab");
  EXPECT_EQ(c.selection(), TextSelection::collapsed(11));
  ASSERT_EQ(c.mentions().size(), 1u);
  EXPECT_EQ(c.mentions()[0], (MentionRange{3, 11, "7", "@Bob"}));

  c.applySyncedInput("hi @");
  c.insertMentionAt("Bob", "7", 3);  // no caret: nothing happens
  EXPECT_EQ(c.text(), "hi @");
}

TEST_F(Controller, DeleteBackwardTakesGraphemeClustersAndWholeMentions) {
  struct Case {
    std::u32string text;
    std::u32string expected;
  };
  const Case cases[] = {
      {U"ab\U0001F600", U"ab"},
      {U"a1\uFE0F\u20E3", U"a"},                               // keycap
      {U"a\u263A\uFE0E", U"a"},                                // text-style smiley with VS15
      {U"x\U0001F468\u200D\U0001F469\u200D\U0001F467", U"x"},  // a family, one cluster
      {U"\U0001F1E8\U0001F1F3", U""},                          // a flag
      {U"hi @Alice(1024) ", U"hi "},
  };
  for (const auto& k : cases) {
    c.setText(toUtf8(k.text), TextSelection::collapsed(static_cast<int>(k.text.size())));
    c.deleteBackward();
    EXPECT_EQ(c.chars(), k.expected) << toUtf8(k.text);
    EXPECT_EQ(c.selection(), TextSelection::collapsed(static_cast<int>(k.expected.size())));
  }
  // A selection goes as a whole; without a caret the end of the text is taken.
  c.setText("abcdef", TextSelection{1, 4});
  c.deleteBackward();
  EXPECT_EQ(c.text(), "aef");
  c.applySyncedInput("ab\U0001F600");
  c.deleteBackward();
  EXPECT_EQ(c.text(), "ab");
}

TEST_F(Controller, CaretInsideAMentionMovesToAnEdge) {
  c.setText("", TextSelection::collapsed(0));
  insertMention(c, "@Alice", "1024");           // [0, 13)
  c.setSelection(TextSelection::collapsed(2));  // from 13: moved left
  EXPECT_EQ(c.selection().base, 0);
  c.setSelection(TextSelection::collapsed(3));  // from 0: moved right
  EXPECT_EQ(c.selection().base, 13);
  c.setSelection(TextSelection{});
  c.setSelection(TextSelection::collapsed(9));  // no previous caret: the nearer edge
  EXPECT_EQ(c.selection().base, 13);
}

TEST(ControllerProvider, OneControllerPerChatSharingTheFocusNode) {
  core::Container container;
  auto a = container.get(mentionTextControllerProvider, "a");
  auto b = container.get(mentionTextControllerProvider, "b");
  EXPECT_NE(a, b);
  EXPECT_EQ(a, container.get(mentionTextControllerProvider, "a"));
  auto focus = container.get(composerFocusNodeProvider);
  int focused = 0;
  auto sub = focus->bind([&] { ++focused; });
  b->moveCursorTo(0);
  EXPECT_EQ(focused, 1);
}

}  // namespace
}  // namespace composer
