#include <gtkmm.h>

#include "features/chat/views/bubble_slots.h"
#include "features/composer/composer_input_actions.h"
#include "features/composer/message_sender.h"
#include "features/composer/quoted_message.h"
#include "tests/features/composer/input_field/input_test_env.h"
#include "ui/theme/theme_css.h"

namespace inputtest {
namespace {

using composer::TextSelection;

TEST_F(InputFieldTest, TypingAndEnterSendsTheTextAndEmptiesTheField) {
  type("你好 hi");
  EXPECT_EQ(controllerOf().text(), "你好 hi");
  EXPECT_FALSE(field->hintShown());
  press(GDK_KEY_Return);
  ASSERT_TRUE(waitFor([&] { return sends().size() == 1; }));
  EXPECT_EQ(sends()[0].content().text(), "你好 hi");
  EXPECT_EQ(sends()[0].chatid(), kGroup);
  // The controller and the widget's buffer hold the text separately, so both have to be empty
  // after the send.
  EXPECT_EQ(controllerOf().text(), "");
  EXPECT_EQ(field->textView()->get_buffer()->get_text(), "");
  EXPECT_TRUE(field->hintShown());
}

TEST_F(InputFieldTest, ModifiedEnterBreaksTheLineAndSendsNothing) {
  for (guint mod : {GDK_SHIFT_MASK, GDK_MOD1_MASK, GDK_CONTROL_MASK}) {
    // The text of the previous pass is still in the field, since no modified Enter sent it.
    controllerOf().clear();
    type("a");
    press(GDK_KEY_Return, mod);
    type("b");
    EXPECT_EQ(controllerOf().text(), "a\nb") << mod;
  }
  // Num Lock on (Mod2) changes nothing: plain Enter still sends.
  press(GDK_KEY_Return, GDK_MOD2_MASK);
  // The field still holds "a\nb" from the last pass, and plain Enter sends that. A count of
  // exactly one also shows that none of the modified presses sent anything.
  ASSERT_TRUE(waitFor([&] { return sends().size() == 1; }));
  EXPECT_EQ(sends()[0].content().text(), "a\nb");
}

TEST_F(InputFieldTest, BackspaceRemovesAWholeMentionTokenInTheField) {
  type("hi ");
  // The token is the name, the id in brackets and a space. This name has brackets of its own, so
  // the removal must take "@Tom (work)(42) " as one piece and not stop at an inner bracket.
  composer::insertMention(controllerOf(), "@Tom (work)", "42");
  uitest::settle();
  EXPECT_EQ(field->textView()->get_buffer()->get_text(), "hi @Tom (work)(42) ");
  press(GDK_KEY_BackSpace);
  EXPECT_EQ(controllerOf().text(), "hi ");
  EXPECT_EQ(field->textView()->get_buffer()->get_text(), "hi ");
  // Typing goes on after the removal.
  type("x");
  EXPECT_EQ(controllerOf().text(), "hi x");
}

TEST_F(InputFieldTest, HintFollowsTheInstructionsAndTheChosenOne) {
  EXPECT_EQ(field->hintText(), composer::kHintDefault);
  proto::Instruction help;
  help.set_id(1);
  help.set_name("help");
  // The list gets its own copy of help, which has no hint text; the text set below belongs to the
  // chosen instruction alone. The chosen one's hint wins, then the general text for a chat with
  // instructions, then the default.
  container->get(chat::instructionListProvider, kGroup)->set({help});
  EXPECT_EQ(field->hintText(), composer::kHintWithInstructions);
  help.set_hinttext("输入城市名");
  container->get(composer::selectedInstructionProvider)->set(help);
  EXPECT_EQ(field->hintText(), "输入城市名");
  composer::clearSelectedInstruction(*container);
  EXPECT_EQ(field->hintText(), composer::kHintWithInstructions);
}

TEST_F(InputFieldTest, SlashFiltersInstructionsByCaseSensitivePrefix) {
  std::vector<proto::Instruction> list;
  for (const char* name : {"abc", "Abc", "ab", "x"}) {
    proto::Instruction i;
    i.set_id(static_cast<int>(list.size()) + 1);
    i.set_name(name);
    list.push_back(i);
  }
  container->get(chat::instructionListProvider, kGroup)->set(list);
  type("/");
  EXPECT_EQ(container->get(composer::instructionCandidatesProvider)->state().size(), 4u);
  // The field now holds "/ab". "abc" and "ab" begin with it, "Abc" differs in case and "x" does
  // not match; the matches keep the order of the list.
  type("ab");
  std::vector<std::string> names;
  for (const auto& i : container->get(composer::instructionCandidatesProvider)->state()) {
    names.push_back(i.name());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"abc", "ab"}));
  // "/" alone is filtered again even when the field held "/" before it was emptied.
  controllerOf().clear();
  composer::clearInstructionCandidates(*container);
  // Makes the coming "/" equal to the text delivered last. A filter that skipped unchanged text
  // would leave the emptied candidates as they are.
  container->get(composer::lastDeliveredTextProvider)->set("/");
  type("/");
  EXPECT_EQ(container->get(composer::instructionCandidatesProvider)->state().size(), 4u);
}

TEST_F(InputFieldTest, QuoteChipShowsThePreviewAndClosesWithItsButton) {
  auto quote = container->get(composer::quotedMessageProvider, kGroup);
  composer::QuotedMessage q;
  q.msgId = "m-9";
  q.preview = "陈静: 这周六下午三点\n老地方见";
  quote->setState(q);
  uitest::settle();
  ASSERT_TRUE(field->quoteChipShown());
  // The line break in the preview turns into a space, so the chip stays on one line.
  EXPECT_EQ(field->quoteChipText(), "陈静: 这周六下午三点 老地方见");
  type("好的");
  uitest::writeSnapshot(*window->window().get_child(), "composer/quote_chip",
                        ui::palette().background);
  // clicked() emits the button's signal directly, with no pointer event needed.
  static_cast<Gtk::Button*>(field->quoteCloseButton())->clicked();
  uitest::settle();
  EXPECT_FALSE(field->quoteChipShown());
  EXPECT_FALSE(quote->state().present());
}

TEST_F(InputFieldTest, SendClearsTheQuoteAndTheChosenInstruction) {
  composer::QuotedMessage q;
  q.msgId = "m-9";
  q.preview = "a: b";
  container->get(composer::quotedMessageProvider, kGroup)->setState(q);
  type("回复");
  press(GDK_KEY_Return);
  ASSERT_TRUE(waitFor([&] { return sends().size() == 1; }));
  // The quoted message's id travels as the parent id of the new message.
  EXPECT_EQ(sends()[0].parentid(), "m-9");
  EXPECT_FALSE(container->get(composer::quotedMessageProvider, kGroup)->state().present());
  EXPECT_EQ(container->get(composer::selectedInstructionProvider)->get().id(), 0);
}

TEST_F(InputFieldTest, AnotherComposerLeavesTheWindowsStylesAlone) {
  int reloads = 0;
  auto sub = ui::onThemeCssRefreshed([&] { ++reloads; });
  // SetUp has already built one field and one popup, so these are the second of each. Building
  // them must not refresh the theme's CSS for the window.
  auto second = std::make_unique<composer::ComposerInputField>(*container);
  auto secondPopup = std::make_unique<composer::MentionCandidatePopup>(*container);
  EXPECT_EQ(reloads, 0);
}

// The text view's window may be a native one that nothing under it paints: the field's
// own ground must be opaque, in the bottom area's colour, in both palettes.
TEST_F(InputFieldTest, TheFieldPaintsItsOwnGroundInBothPalettes) {
  // An opaque magenta that pixelAt is given for places nothing paints, so a field without a ground
  // of its own would not match the surface colour.
  constexpr ui::Argb kUnpainted = 0xFFFF00FF;
  Gtk::TextView& view = *field->textView();
  for (const auto mode : {ui::ChatThemeMode::light, ui::ChatThemeMode::dark}) {
    uitest::usePalette(mode);
    const bool dark = mode == ui::ChatThemeMode::dark;
    // The sample lies four pixels from the right edge at half height, away from where the hint
    // text starts.
    EXPECT_EQ(uitest::pixelAt(view, view.get_allocated_width() - 4, view.get_allocated_height() / 2,
                              kUnpainted),
              ui::palette().surface)
        << dark;
    uitest::writeSnapshot(*field, dark ? "composer/input_dark" : "composer/input_light",
                          ui::palette().surface);
  }
  // The palette is shared by the whole process, so later tests need the light one back.
  uitest::usePalette(ui::ChatThemeMode::light);
}

}  // namespace
}  // namespace inputtest
