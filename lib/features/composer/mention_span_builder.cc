#include "features/composer/mention_span_builder.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "features/composer/mention_text_unicode.h"

namespace composer {
namespace {

constexpr double kMentionFontSize = 14;
constexpr double kEmojiFontSize = 20;
constexpr char32_t kTextSelector = 0xFE0E;
constexpr char32_t kEmojiSelector = 0xFE0F;
constexpr char32_t kKeycap = 0x20E3;

Span plain(std::u32string_view text, int start) {
  return Span{.kind = Span::Kind::text, .text = toUtf8(text), .start = start};
}

// A plain stretch of the token walk from `start` to the next span; its text is filled in
// only where the spans are shown (build), not for the mention search.
Span stretch(int start) { return Span{.kind = Span::Kind::text, .start = start}; }

// Display text and id of an unrecorded token "@name(id) ": both around its last "(".
void describeParsed(const std::u32string& actual, Span& span) {
  const std::u32string token = actual.substr(0, actual.size() - 1);  // without the blank
  const auto open = token.rfind(U'(');
  if (open == std::u32string::npos || open == 0) {
    span.text = toUtf8(actual);  // no id: shown as it is
    return;
  }
  span.text = toUtf8(token.substr(0, open)) + " ";
  span.userId = toUtf8(actual.substr(open + 1, actual.size() - open - 3));
}

// The token walk over text[from, to): plain spans and mention spans.
void parseSegment(const std::u32string& text, int from, int to, std::vector<Span>& out) {
  int stackStart = from;  // the pending stack is text[stackStart, i]
  int open = -1;          // index of the open mention's "@"
  for (int i = from; i < to; ++i) {
    if (open < 0) {
      if (text[i] == U'@') {
        if (i > stackStart) out.push_back(stretch(stackStart));
        open = i;
        stackStart = i + 1;
      }
    } else if (text[i] == U' ' && i > stackStart && text[i - 1] == U')') {
      Span m{.kind = Span::Kind::mention, .start = open};
      const std::u32string actual = text.substr(open, i + 1 - open);
      describeParsed(actual, m);
      m.actualText = toUtf8(actual);
      m.end = i + 1;
      m.deleteAll = true;
      out.push_back(std::move(m));
      open = -1;
      stackStart = i + 1;
    }
  }
  if (open >= 0) {
    out.push_back(stretch(open));
  } else if (to > stackStart) {
    out.push_back(stretch(stackStart));
  }
}

bool isKeycap(std::u32string_view c) {
  auto base = [](char32_t ch) { return (ch >= U'0' && ch <= U'9') || ch == U'*' || ch == U'#'; };
  if (c.size() == 2) return base(c[0]) && c[1] == kKeycap;
  if (c.size() == 3) return base(c[0]) && c[1] == kEmojiSelector && c[2] == kKeycap;
  return false;
}

SpanStyle emojiStyle(const SpanStyle& s) {
  SpanStyle e = s;
  e.fontSize = kEmojiFontSize;
  return e;
}

// Whether c can make its cluster an emoji (see isEmojiCluster).
bool mayMakeEmoji(char32_t c) {
  return c == kEmojiSelector || c == kKeycap ||
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION);
}

// A plain stretch, text[leaf.start, end), split into emoji and non-emoji runs.
Span emojiRuns(const Span& leaf, std::u32string_view text, const SpanStyle& style) {
  if (text.empty()) return Span{.kind = Span::Kind::text, .style = style, .start = leaf.start};
  // Most text holds no emoji at all: then it is one run, without splitting it into clusters.
  if (std::none_of(text.begin(), text.end(), mayMakeEmoji)) {
    Span s = plain(text, leaf.start);
    s.style = style;
    return s;
  }
  std::vector<Span> runs;
  int buffer = 0;
  // A cluster never reaches across a line feed, so only lines that may hold an emoji are
  // split into clusters.
  for (std::size_t lineStart = 0; lineStart < text.size();) {
    const std::size_t feed = text.find(U'\n', lineStart);
    const std::size_t lineEnd = feed == std::u32string_view::npos ? text.size() : feed + 1;
    const std::u32string_view line = text.substr(lineStart, lineEnd - lineStart);
    if (std::any_of(line.begin(), line.end(), mayMakeEmoji)) {
      const std::vector<int> bounds = graphemeBoundaries(line);
      for (std::size_t k = 1; k < bounds.size(); ++k) {
        const int a = static_cast<int>(lineStart) + bounds[k - 1];
        const int b = static_cast<int>(lineStart) + bounds[k];
        const std::u32string_view cluster = text.substr(a, b - a);
        if (!isEmojiCluster(cluster)) continue;
        if (a > buffer) {
          Span s = plain(text.substr(buffer, a - buffer), leaf.start + buffer);
          s.style = style;
          runs.push_back(std::move(s));
        }
        runs.push_back(Span{.kind = Span::Kind::emoji,
                            .text = toUtf8(cluster),
                            .style = emojiStyle(style),
                            .start = leaf.start + a});
        buffer = b;
      }
    }
    lineStart = lineEnd;
  }
  if (static_cast<int>(text.size()) > buffer) {
    Span s = plain(text.substr(buffer), leaf.start + buffer);
    s.style = style;
    runs.push_back(std::move(s));
  }
  if (runs.size() == 1) return std::move(runs.front());
  return Span{
      .kind = Span::Kind::text, .style = style, .children = std::move(runs), .start = leaf.start};
}

void leavesOf(const Span& s, std::vector<const Span*>& out) {
  if (s.kind == Span::Kind::text && !s.children.empty()) {
    for (const auto& c : s.children) leavesOf(c, out);
  } else {
    out.push_back(&s);
  }
}

// Plain and mention spans in text order, before emoji styling.
std::vector<Span> tokenSpans(const std::u32string& text,
                             const std::vector<MentionRange>& recorded) {
  std::vector<Span> spans;
  int from = 0;
  const int len = static_cast<int>(text.size());
  for (const auto& r : recorded) {
    if (r.start < from || r.end > len || r.start >= r.end) continue;
    parseSegment(text, from, r.start, spans);
    Span m{.kind = Span::Kind::mention,
           .text = r.label + " ",
           .start = r.start,
           .actualText = toUtf8(std::u32string_view(text.data() + r.start, r.end - r.start)),
           .end = r.end,
           .deleteAll = true,
           .userId = r.userId};
    spans.push_back(std::move(m));
    from = r.end;
  }
  parseSegment(text, from, len, spans);
  return spans;
}

}  // namespace

bool isEmojiCluster(std::u32string_view cluster) {
  if (cluster.find(kTextSelector) != std::u32string_view::npos) return false;
  if (cluster.find(kEmojiSelector) != std::u32string_view::npos) return true;
  if (isKeycap(cluster)) return true;
  return std::any_of(cluster.begin(), cluster.end(), [](char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION);
  });
}

Span MentionSpanBuilder::build(const std::u32string& text, const std::optional<SpanStyle>& style,
                               const std::vector<MentionRange>& recorded) const {
  if (text.empty()) return Span{.kind = Span::Kind::text, .style = style};
  std::vector<Span> spans = tokenSpans(text, recorded);
  const SpanStyle base = style.value_or(SpanStyle{});
  Span root{.kind = Span::Kind::text, .style = style};
  root.children.reserve(spans.size());
  // The token spans cover the text end to end: each ends where the next begins.
  for (std::size_t k = 0; k < spans.size(); ++k) {
    Span& s = spans[k];
    if (s.kind == Span::Kind::mention) {
      if (style) {
        SpanStyle ms = *style;
        ms.color = mentionColor_;
        ms.fontSize = kMentionFontSize;
        s.style = ms;
      }
      root.children.push_back(std::move(s));
    } else {
      const int end = k + 1 < spans.size() ? spans[k + 1].start : static_cast<int>(text.size());
      const std::u32string_view chars(text.data() + s.start, end - s.start);
      root.children.push_back(emojiRuns(s, chars, base));
    }
  }
  return root;
}

std::vector<MentionRange> mentionTokens(const std::u32string& text,
                                        const std::vector<MentionRange>& recorded) {
  std::vector<MentionRange> out;
  for (const Span& c : tokenSpans(text, recorded)) {
    if (c.kind == Span::Kind::mention) {
      out.push_back({.start = c.start, .end = c.end, .userId = c.userId, .label = c.text});
    }
  }
  return out;
}

std::vector<const Span*> leafSpans(const Span& root) {
  std::vector<const Span*> out;
  leavesOf(root, out);
  return out;
}

ComposedMessage composeMessage(const Span& root) {
  ComposedMessage m;
  for (const Span* s : leafSpans(root)) {
    m.text += s->text;
    if (s->kind == Span::Kind::mention && !s->userId.empty())
      m.mentionedUserIds.push_back(s->userId);
  }
  return m;
}

}  // namespace composer
