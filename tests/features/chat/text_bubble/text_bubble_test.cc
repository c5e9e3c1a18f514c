#include "features/chat/views/text_bubble.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/menus/context_menu_region.h"
#include "app/menus/menu_region.h"
#include "core/bus/bus_records.h"
#include "core/bus/event_bus.h"
#include "core/bus/instruction_click_event.h"
#include "features/chat/views/full_text_dialog.h"
#include "features/chat/views/message_buttons.h"
#include "features/chat/views/quoted_message_preview.h"
#include "tests/features/chat/text_bubble/bubble_test_env.h"
#include "ui/dialogs/dialog_host.h"
#include "ui/theme/palette.h"
#include "ui/theme/theme_css.h"

namespace {

using bubbletest::BubbleTest;
using bubbletest::textMessage;

constexpr char kMixed[] = "你好😀世界👨‍👩‍👧ok";

TEST(SelectedText, OffsetsAreCharactersAndBadSelectionsCopyTheWholeText) {
  struct Case {
    int start, end;
    const char* expected;
  } cases[] = {
      {0, 0, "一二三四五六"},  // nothing selected
      {2, 5, "三四五"},        // third to fifth characters
      {0, 2, "一二"},
      {4, 99, "五六"},          // end clamped
      {3, 3, "一二三四五六"},   // collapsed away from the start: nothing selected
      {6, 6, "一二三四五六"},   // starts at the end
      {9, 12, "一二三四五六"},  // starts past the end
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
    EXPECT_EQ(chat::selectedText("一二三四五六", c.start, c.end), c.expected);
  }
  // Emoji made of several code points count as what they are made of, like the label does.
  EXPECT_EQ(chat::selectedText(kMixed, 1, 4), "好😀世");
  EXPECT_EQ(chat::selectedText(kMixed, 5, 10), "👨‍👩‍👧");
}

TEST_F(BubbleTest, CopyingASelectionOfChineseAndEmojiPutsExactlyThoseCharactersOnTheClipboard) {
  chat::TextMessageBubble bubble(*container_, textMessage(kMixed, "left"), {});
  Gtk::Window window;
  window.add(bubble);
  window.show_all();
  testsupport::drainLoop();
  ASSERT_NE(bubble.richText(), nullptr);
  EXPECT_EQ(bubble.richText()->get_text(), kMixed);

  // The user selects backwards, from after the family emoji to just after "你".
  bubble.richText()->select_region(10, 1);
  EXPECT_EQ(bubble.selectionStart(), 1);
  EXPECT_EQ(bubble.selectionEnd(), 10);

  // Until the message menu comes, the bubble's right-click offers 复制 alone.
  auto* region = dynamic_cast<app::ContextMenuRegion*>(bubble.menuRegion());
  ASSERT_NE(region, nullptr);
  ASSERT_EQ(region->items().size(), 1u);
  EXPECT_EQ(region->items()[0].label(), "复制");
  setClipboard("old");
  region->items()[0].onTap();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !toastTexts().empty(); }));
  EXPECT_EQ(clipboardText(), "好😀世界👨‍👩‍👧");
  EXPECT_EQ(toastTexts(), std::vector<std::string>{"复制成功"});

  // A right click is not taken by the label (its own menu would hide the bubble's).
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  press->button.button = 3;
  press->button.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  EXPECT_FALSE(bubble.richText()->event(press));
  gdk_event_free(press);
  EXPECT_EQ(bubble.selectionStart(), 1);  // and the selection stays
}

TEST_F(BubbleTest, LinksGoToTheOpenerAndCommandsFireTheChatsInstruction) {
  setInstructions("bot-7", {bubbletest::instruction(1, "help"), bubbletest::instruction(2, "天气"),
                            bubbletest::instruction(3, "help")});
  chat::TextMessageBubble bubble(
      *container_, textMessage("看 https://ab.cn/x?y=1 或者 /help 和 /天气", "left"), {});
  std::vector<core::InstructionClickEvent> fired;
  core::Subscription sub = core::eventBus().on<core::InstructionClickEvent>(
      [&](const core::InstructionClickEvent& e) { fired.push_back(e); });

  chat::RichMessageText& text = *bubble.richText();
  const auto& spans = text.spans();
  ASSERT_EQ(spans.size(), 6u);
  text.tapSpan(1);  // the link
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return !launched_.empty(); }));
  EXPECT_EQ(launched_, std::vector<std::string>{"https://ab.cn/x?y=1"});

  text.tapSpan(3);  // " /help": the later instruction of that name
  text.tapSpan(5);
  bubble.onInstructionTap("/nope");  // not the chat's: nothing
  testsupport::drainLoop();
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0].name, "instruction_on_click");
  EXPECT_EQ(fired[0].instruction.id(), 3);
  EXPECT_EQ(fired[1].instruction.name(), "天气");

  // The label's own link activation reaches the same place.
  gboolean handled = FALSE;
  g_signal_emit_by_name(text.gobj(), "activate-link", "span:3", &handled);
  testsupport::drainLoop();
  EXPECT_TRUE(handled);
  for (const char* other : {"span:zz", "span:99", "https://elsewhere.cn"}) {
    g_signal_emit_by_name(text.gobj(), "activate-link", other, &handled);
  }
  testsupport::drainLoop();
  EXPECT_EQ(fired.size(), 3u);
  EXPECT_EQ(launched_.size(), 1u);
}

TEST_F(BubbleTest, SpansAreRebuiltForNewTextOrColourOnly) {
  chat::RichMessageText::Params p;
  p.text = "/help 好";
  p.commandNames = {"help"};
  chat::RichMessageText text(p);
  EXPECT_EQ(text.buildCount(), 1);
  EXPECT_EQ(text.spans().front().kind, chat::MessageSpan::Kind::command);

  p.commandNames = {};
  text.setParams(p);  // the names alone
  EXPECT_EQ(text.buildCount(), 1);
  p.textColor = 0xFF123456;
  text.setParams(p);
  EXPECT_EQ(text.buildCount(), 2);
  EXPECT_EQ(text.spans().front().kind, chat::MessageSpan::Kind::plain);
  p.text = "新的";
  text.setParams(p);
  EXPECT_EQ(text.buildCount(), 3);
  EXPECT_EQ(text.get_text(), "新的");

  // A theme switch changes the bubble's text colour, so its spans follow.
  chat::TextMessageBubble bubble(*container_, textMessage("好", "left"), {});
  const int before = bubble.richText()->buildCount();
  ui::applyPalette(ui::ChatThemeMode::dark);
  ui::refreshThemeCss();
  EXPECT_EQ(bubble.richText()->buildCount(), before + 1);
  char dark[16];
  std::snprintf(dark, sizeof dark, "#%06X", ui::darkPalette().textPrimary & 0xFFFFFFu);
  EXPECT_NE(std::string(bubble.richText()->get_label()).find(dark), std::string::npos);
  ui::applyPalette(ui::ChatThemeMode::light);
  ui::refreshThemeCss();
}

// The text's sizes are measured apart from the label's own layout: they must be the label's,
// at every width a row asks about, and follow a new text shown in place (a recycled row).
TEST_F(BubbleTest, TheTextMeasuresAsTheLabelItIsAtEveryWidth) {
  const std::vector<std::string> texts = {
      "好",
      "第 42 条消息：今天的发布计划照常进行",
      "看看 https://example.com/a?b=1 😀👨‍👩‍👧 /help ok",
      "第一行\n第二行比第一行长一些\n\n第四行",
      std::string(40, 'w') + " 一段很长的文字，请大家在下班前把各自负责的部分检查一遍，有问题随时在群里说。",
  };
  chat::RichMessageText::Params p;
  p.commandNames = {"help"};
  p.text = texts.front();
  auto* rich = Gtk::make_managed<chat::RichMessageText>(p);
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->get_style_context()->add_class("rich-message-text");
  label->set_selectable(true);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_xalign(0.0f);
  label->set_lines(-1);
  Gtk::Box box(Gtk::ORIENTATION_VERTICAL);
  box.pack_start(*rich, Gtk::PACK_SHRINK);
  box.pack_start(*label, Gtk::PACK_SHRINK);
  Gtk::Window window;
  window.add(box);
  window.show_all();
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    p.text = text;
    rich->setParams(p);  // in place, as a recycled row shows another message
    label->set_markup(rich->get_label());
    testsupport::drainLoop();
    int richMin = 0, richNat = 0, labelMin = 0, labelNat = 0;
    rich->get_preferred_width(richMin, richNat);
    label->get_preferred_width(labelMin, labelNat);
    EXPECT_EQ(richNat, labelNat);
    // The narrowest: one character a line; the label measures whole lines, so a pixel or so.
    EXPECT_NEAR(richMin, labelMin, 2);
    for (int width : {labelNat + 50, labelNat, labelNat - 1, 300, 120, 40, 1}) {
      SCOPED_TRACE(width);
      int richH = 0, richNatH = 0, labelH = 0, labelNatH = 0;
      rich->get_preferred_height_for_width(width, richH, richNatH);
      label->get_preferred_height_for_width(width, labelH, labelNatH);
      EXPECT_EQ(richNatH, labelNatH);
      EXPECT_EQ(richH, labelH);
    }
  }
}

TEST_F(BubbleTest, WithoutAnOpenChatTheBubbleIsEmptyUntilOneOpens) {
  closeChat();
  chat::TextMessageBubble bubble(*container_, textMessage("你好", "right"), {});
  EXPECT_TRUE(bubble.get_children().empty());
  EXPECT_EQ(bubble.richText(), nullptr);
  openChat("g-1", proto::CT_GROUP);
  ASSERT_NE(bubble.richText(), nullptr);
  EXPECT_EQ(bubble.get_halign(), Gtk::ALIGN_END);  // own messages to the end
}

// A 4 MiB text is laid out cut; the button opens the whole of it, and copying takes the
// whole as well. A text at the limit is shown whole, without the button.
TEST_F(BubbleTest, ALongTextIsShownCutWithAWayToOpenTheWhole) {
  const std::string atLimit(chat::kBubbleTextLimit, 'a');
  chat::TextMessageBubble whole(*container_, textMessage(atLimit, "left"), {});
  EXPECT_EQ(whole.richText()->get_text(), atLimit);
  EXPECT_EQ(whole.wholeTextButton(), nullptr);

  std::string longText;
  while (longText.size() < 4u * 1024 * 1024) longText += "长文本";
  Gtk::Window window;
  auto* bubble =
      Gtk::make_managed<chat::TextMessageBubble>(*container_, textMessage(longText, "left"),
                                                 nlohmann::json());
  window.add(*bubble);
  window.show_all();
  const std::string shown = bubble->richText()->get_text();
  EXPECT_EQ(g_utf8_strlen(shown.c_str(), -1), static_cast<long>(chat::kBubbleTextLimit) + 1);
  EXPECT_EQ(shown.substr(shown.size() - 3), "…");
  EXPECT_EQ(longText.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0);
  ASSERT_NE(bubble->wholeTextButton(), nullptr);
  EXPECT_EQ(bubble->wholeTextButton()->get_label(), chat::kWholeTextLabel);

  bubble->wholeTextButton()->clicked();
  auto dialogs = ui::openDialogs(*bubble);
  ASSERT_EQ(dialogs.size(), 1u);
  std::vector<Gtk::TextView*> views;
  bubbletest::collect(*dialogs[0]->content(), views);
  ASSERT_EQ(views.size(), 1u);
  auto buffer = views[0]->get_buffer();
  // Laid out in pieces, and what shows and what a copy takes is the text itself.
  EXPECT_GT(buffer->get_line_count(), 500);
  EXPECT_EQ(buffer->get_text(false).raw(), longText);
  buffer->select_range(buffer->begin(), buffer->end());
  buffer->copy_clipboard(Gtk::Clipboard::get());
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return clipboardText() == longText; }));
  dialogs[0]->pop();
  testsupport::drainLoop();

  Gtk::Clipboard::get()->set_text("");
  bubble->copyTextSelection();
  ASSERT_TRUE(testsupport::runLoopUntil([&] { return clipboardText() == longText; }));
}

// The whole-text view's pieces: a text of short paragraphs is put in as it is; a long
// paragraph is cut after at most 2,000 characters, after a space when one is near, and the
// visible text stays the text.
TEST(WholeText, LongParagraphsAreCutIntoPiecesWithHiddenBreaks) {
  std::string words;
  while (g_utf8_strlen(words.c_str(), -1) < 9000) words += "词语 word ";
  struct Case {
    const char* name;
    std::string text;
    bool cut;
  };
  const Case cases[] = {
      {"short lines", "第一行\n第二行 two\n\n", false},
      {"exactly the limit", std::string(2000, 'a'), false},
      {"one over, no space", std::string(2001, 'a') + "\nb", true},
      {"long with spaces", words, true},
      {"long CJK", [] {
         std::string t;
         while (t.size() < 30000) t += "长文本";
         return t;
       }(), true},
  };
  for (const auto& c : cases) {
    auto buffer = Gtk::TextBuffer::create();
    chat::fillWholeText(buffer, c.text);
    EXPECT_EQ(buffer->get_text(false).raw(), c.text) << c.name;
    const bool hiddenBreaks = buffer->get_text(true).raw() != c.text;
    EXPECT_EQ(hiddenBreaks, c.cut) << c.name;
    for (auto line = buffer->begin(); !line.is_end(); line.forward_line()) {
      EXPECT_LE(line.get_chars_in_line(), 2001) << c.name << " line " << line.get_line();
      if (c.text == words && line.get_line() + 1 < buffer->get_line_count()) {
        auto end = line;
        end.forward_to_line_end();
        end.backward_char();
        EXPECT_EQ(end.get_char(), static_cast<gunichar>(' ')) << "a piece ends inside a word";
      }
    }
  }
}

TEST_F(BubbleTest, AQuotingMessageShowsThePreviewWhoseMenuLocatesTheQuote) {
  auto quoting = textMessage("回复", "left");
  chat::TextMessageBubble plain(*container_, quoting, {});
  EXPECT_EQ(plain.quoteRegion(), nullptr);  // quotes nothing

  quoting.parentId = "m-parent";
  quoting.content.set_parent("天气机器人：今天晴");
  chat::TextMessageBubble bubble(*container_, quoting, {});
  auto* region = dynamic_cast<app::MenuRegion*>(bubble.quoteRegion());
  ASSERT_NE(region, nullptr);
  std::vector<chat::QuotedMessagePreview*> previews;
  bubbletest::collect(*region, previews);
  ASSERT_EQ(previews.size(), 1u);
  std::vector<core::MsgLocationEvent> located;
  core::Subscription sub = core::eventBus().on<core::MsgLocationEvent>(
      [&](const core::MsgLocationEvent& e) { located.push_back(e); });
  region->onItemSelected(app::MenuRegionItem::button("其他"));
  region->onItemSelected(app::MenuRegionItem::button("定位到消息位置"));
  testsupport::drainLoop();
  EXPECT_EQ(located, (std::vector<core::MsgLocationEvent>{{"msg_location_event", -1, "m-parent"}}));
}

}  // namespace
