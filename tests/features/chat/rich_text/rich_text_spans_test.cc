/*
 * Tests how chat::buildMessageSpans cuts a message into plain, link, command and emoji spans, and
 * how chat::appendedTail finds what a growing text has gained. Small builders make the expected
 * spans, and cases() pairs them with an input text and a list of command names. One loop runs the
 * table twice over: it compares the spans, then checks that their texts joined together give the
 * input back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/chat/views/rich_message_text_spans.h"

namespace chat {
// Spans in failure messages.
void PrintTo(const MessageSpan& s, std::ostream* os) {
  // Indexed by the numeric value of kind, so the names must follow the values of the enumerators,
  // and a new kind needs its name here or the lookup runs past the array. GoogleTest finds PrintTo
  // through the argument's namespace, which is why it sits in chat.
  static const char* kNames[] = {"plain", "link", "command", "emoji"};
  *os << kNames[static_cast<int>(s.kind)] << "(\"" << s.text << "\", \"" << s.command << "\")";
}
}  // namespace chat

namespace {

using chat::MessageSpan;
using Kind = MessageSpan::Kind;

MessageSpan plain(std::string t) { return {Kind::plain, std::move(t), {}}; }
MessageSpan link(std::string t) { return {Kind::link, std::move(t), {}}; }
MessageSpan emoji(std::string t) { return {Kind::emoji, std::move(t), {}}; }
// The text is what the message shows, the word is the bare command: for " /help" the text keeps
// the leading blank and the word is "/help".
MessageSpan command(std::string t, std::string word) {
  return {Kind::command, std::move(t), std::move(word)};
}

// Adds up the texts alone. The word of a command span repeats part of its text and would be
// counted double.
std::string joined(const std::vector<MessageSpan>& spans) {
  std::string out;
  for (const MessageSpan& s : spans) out += s.text;
  return out;
}

struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> commands;
  std::vector<MessageSpan> expected;
};

// Goes into both the input and the expected link, so a link cut off or split at some length fails
// its case.
const std::string kLongPath = std::string(3000, 'a');

// Addresses come first, then commands, then emoji with their selectors and joiners. The command
// names are given without the slash, while the expected spans carry it.
std::vector<Case> cases() {
  return {
      {"address with path and query between words",
       "看 https://ab.cn/p?q=1&r=2 吧",
       {},
       {plain("看 "), link("https://ab.cn/p?q=1&r=2"), plain(" 吧")}},
      {"capitals, scheme included",
       "HTTPS://WWW.EXAMPLE.COM/A",
       {},
       {link("HTTPS://WWW.EXAMPLE.COM/A")}},
      {"address directly followed by Chinese",
       "https://ab.cn你好",
       {},
       {link("https://ab.cn"), plain("你好")}},
      {"path directly followed by Chinese",
       "见https://example.com/x/中文",
       {},
       {plain("见"), link("https://example.com/x/"), plain("中文")}},
      {"domain running on in latin letters is no address",
       "https://ab.cnabcde",
       {},
       {plain("https://ab.cnabcde")}},
      {"ftp and the app scheme",
       "ftp://ff.org liqiao://post.cn/1",
       {},
       {link("ftp://ff.org"), plain(" "), link("liqiao://post.cn/1")}},
      {"app link without a domain stays plain",
       "liqiao://chat-add?id=5",
       {},
       {plain("liqiao://chat-add?id=5")}},
      {"no scheme, no link", "www.example.com", {}, {plain("www.example.com")}},
      {"long link is one span",
       "a https://example.com/" + kLongPath + " b",
       {},
       {plain("a "), link("https://example.com/" + kLongPath), plain(" b")}},

      {"command at the end of the text",
       "试试/help",
       {"help"},
       {plain("试试"), command("/help", "/help")}},
      {"command must end at whitespace", "/helpme", {"help"}, {plain("/helpme")}},
      {"line break after a command stays plain",
       "/help\n下一行",
       {"help"},
       {command("/help", "/help"), plain("\n下一行")}},
      {"leading blank is in the span, not in the word",
       "用 /help 吧",
       {"help"},
       {plain("用"), command(" /help", "/help"), plain(" 吧")}},
      {"names match without regard to case", "/HELP", {"help"}, {command("/HELP", "/HELP")}},
      {"names in list order, each literal",
       "/a.b /axb /c++",
       {"a.b", "c++"},
       {command("/a.b", "/a.b"), plain(" /axb"), command(" /c++", "/c++")}},
      {"Chinese command names",
       "/天气 北京",
       {"天气"},
       {command("/天气", "/天气"), plain(" 北京")}},
      {"the long s does not stand for s",
       "/ſet /set",
       {"set"},
       {plain("/ſet"), command(" /set", "/set")}},
      {"no names: no command step", "/help", {}, {plain("/help")}},
      {"an emoji right after a command", "/help😀", {"help"}, {plain("/help"), emoji("😀")}},
      {"commands inside a link stay in the link",
       "https://ab.cn/help /help",
       {"help"},
       {link("https://ab.cn/help"), command(" /help", "/help")}},

      {"emoji between Chinese", "好😀啊", {}, {plain("好"), emoji("😀"), plain("啊")}},
      {"consecutive emoji are separate spans", "😀😁", {}, {emoji("😀"), emoji("😁")}},
      {"text style selector keeps the character plain", "☺\uFE0E", {}, {plain("☺\uFE0E")}},
      {"emoji style selector makes it an emoji",
       "a☺\uFE0Fb",
       {},
       {plain("a"), emoji("☺\uFE0F"), plain("b")}},
      {"presentation emoji with a text selector is plain", "😀\uFE0E", {}, {plain("😀\uFE0E")}},
      {"keycap is one emoji", "按1\uFE0F\u20E3", {}, {plain("按"), emoji("1\uFE0F\u20E3")}},
      {"keycap without the selector", "#\u20E3", {}, {emoji("#\u20E3")}},
      {"plain digits and symbols", "1 © ☺", {}, {plain("1 © ☺")}},
      {"family joined with zero-width joiners",
       "家\U0001F468\u200D\U0001F469\u200D\U0001F467",
       {},
       {plain("家"), emoji("\U0001F468\u200D\U0001F469\u200D\U0001F467")}},
      {"flag", "\U0001F1E8\U0001F1F3队", {}, {emoji("\U0001F1E8\U0001F1F3"), plain("队")}},
      {"skin tone stays with its emoji",
       "\U0001F44D\U0001F3FD!",
       {},
       {emoji("\U0001F44D\U0001F3FD"), plain("!")}},
      {"empty text", "", {"help"}, {}},
  };
}

TEST(MessageSpans, Table) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<MessageSpan> spans = chat::buildMessageSpans(c.text, c.commands);
    EXPECT_EQ(spans, c.expected);
    // No character may be lost, doubled or moved: "用", " /help" and " 吧" must join to "用 /help 吧"
    // again. This also catches an expected list that was itself written down wrongly.
    EXPECT_EQ(joined(spans), c.text);
  }
}

// A tail exists when the new text starts with the old one and is longer, so "ab" to "abcd" gives
// "cd". Anything else gives nullopt, which is distinct from an empty string.
TEST(MessageSpans, StreamedTextPassesOnlyTheAppendedTail) {
  EXPECT_EQ(chat::appendedTail("ab", "abcd"), std::optional<std::string>("cd"));
  EXPECT_EQ(chat::appendedTail("ab", "cd"), std::nullopt);    // replaced, not grown
  EXPECT_EQ(chat::appendedTail("ab", "ab"), std::nullopt);    // unchanged
  EXPECT_EQ(chat::appendedTail("abcd", "ab"), std::nullopt);  // shorter
  EXPECT_EQ(chat::appendedTail("ab", "xabc"), std::nullopt);  // grown, not at the end
  // An empty old text is the start of any text, so the whole new text counts as appended.
  EXPECT_EQ(chat::appendedTail("", "你好"), std::optional<std::string>("你好"));
}

}  // namespace
