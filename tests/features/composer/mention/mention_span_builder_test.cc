/*
 * Builds spans from composer text with MentionSpanBuilder and checks three outcomes: what becomes
 * a mention, what becomes an emoji, and what is sent. leaves() flattens the built tree in reading
 * order, so the first two tests can compare kinds, texts and offsets leaf by leaf. The last test
 * passes the tree to composeMessage(), which turns it into the text and user ids of the outgoing
 * message.
 */
#include "features/composer/mention_span_builder.h"

#include <gtest/gtest.h>

#include "features/composer/mention_text_unicode.h"

namespace composer {
namespace {

const SpanStyle kBase{.fontSize = 16, .color = "#000000"};

// leafSpans() hands out pointers into the tree. Copying the spans lets callers pass a temporary
// root straight from build() and keep the result after it is gone.
std::vector<Span> leaves(const Span& root) {
  std::vector<Span> out;
  for (const Span* s : leafSpans(root)) out.push_back(*s);
  return out;
}

TEST(MentionSpanBuilder, MentionTokensNeedTheirClosingBlank) {
  const MentionSpanBuilder b("#111111");
  auto spans = leaves(b.build(toChars("hi @Alice(1024) "), kBase));
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].kind, Span::Kind::text);
  EXPECT_EQ(spans[0].text, "hi ");
  EXPECT_EQ(spans[1].kind, Span::Kind::mention);
  EXPECT_EQ(spans[1].text, "@Alice ");
  EXPECT_EQ(spans[1].actualText, "@Alice(1024) ");
  // Offsets cover the raw token, not the shorter display text: "hi " fills 0 to 2, and
  // "@Alice(1024) " has 13 characters, so the exclusive end is 3 + 13 = 16.
  EXPECT_EQ(spans[1].start, 3);
  EXPECT_EQ(spans[1].end, 16);
  EXPECT_TRUE(spans[1].deleteAll);
  EXPECT_EQ(spans[1].userId, "1024");
  EXPECT_EQ(spans[1].style, (SpanStyle{.fontSize = 14, .color = "#111111"}));

  struct Case {
    const char* text;
    std::vector<std::string> plainTexts;
  };
  // Without the blank after ")" the token stays text. An unfinished "@y" still starts a leaf of
  // its own, and empty input gives one empty leaf, not none.
  const Case plainOnly[] = {
      {"@Alice(1024)", {"@Alice(1024)"}},
      {"x @y", {"x ", "@y"}},
      {"", {""}},
  };
  for (const auto& k : plainOnly) {
    std::vector<std::string> texts;
    for (const auto& s : leaves(b.build(toChars(k.text)))) {
      EXPECT_EQ(s.kind, Span::Kind::text) << k.text;
      texts.push_back(s.text);
    }
    EXPECT_EQ(texts, k.plainTexts) << k.text;
  }
}

TEST(MentionSpanBuilder, EmojiClustersGetTheirOwnSpans) {
  struct Case {
    std::u32string text;
    std::vector<Span::Kind> kinds;
  };
  using K = Span::Kind;
  const Case cases[] = {
      {U"1\uFE0F\u20E3", {K::emoji}},
      {U"#\u20E3", {K::emoji}},
      {U"\u263A\uFE0E", {K::text}},
      {U"\u263A\uFE0F", {K::emoji}},
      {U"\u263A", {K::text}},  // no emoji presentation of its own
      {U"a\U0001F600b", {K::text, K::emoji, K::text}},
      {U"\U0001F44D\U0001F3FD!", {K::emoji, K::text}},  // skin tone stays in the cluster
      {U"12", {K::text}},
  };
  for (const auto& k : cases) {
    std::vector<K> kinds;
    for (const auto& s : leaves(MentionSpanBuilder().build(k.text, kBase))) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, k.kinds) << toUtf8(k.text);
  }
  auto spans = leaves(MentionSpanBuilder().build(U"a\U0001F600b", kBase));
  EXPECT_EQ(spans[1].style->fontSize, 20);
  EXPECT_EQ(spans[0].style, kBase);
  // Offsets count code points: the emoji takes one place, so "b" starts at 2.
  EXPECT_EQ(spans[2].start, 2);
}

TEST(MentionSpanBuilder, RecordedRangesDecideTheMentionsAndTheSend) {
  // "@Tom (work)(42) " would parse to the wrong display; the recorded range knows.
  const std::u32string text = toChars("hey @Tom (work)(42) and @Bob(7) ");
  // "hey " is 4 long and "@Tom (work)(42) " is 16, which gives [4, 20). Bob is left unrecorded, so
  // his mention has to come from parsing the same text.
  const std::vector<MentionRange> recorded{{4, 20, "42", "@Tom (work)"}};
  const auto msg = composeMessage(MentionSpanBuilder().build(text, std::nullopt, recorded));
  EXPECT_EQ(msg.text, "hey @Tom (work) and @Bob ");
  EXPECT_EQ(msg.mentionedUserIds, (std::vector<std::string>{"42", "7"}));

  // Unrecorded, the id comes from the last "(".
  const auto parsed = composeMessage(MentionSpanBuilder().build(toChars("@Tom (work)(42) ")));
  EXPECT_EQ(parsed.mentionedUserIds, (std::vector<std::string>{"42"}));
  EXPECT_EQ(parsed.text, "@Tom (work) ");
}

}  // namespace
}  // namespace composer
