/*
 * Cuts a message into spans in three passes, each working on what the one before left over: links
 * first, then slash commands, then emoji, with the rest stored as plain text. buildMessageSpans
 * compiles the names into one pattern and gives each piece that is not a link to addCommandSteps,
 * which gives the stretches between commands to addEmojiSteps. The passes append to one vector
 * from left to right, so span order is text order. Searching and slicing run on ICU's UTF-16
 * strings, and a slice becomes UTF-8 again when it is stored.
 */
#include "features/chat/views/rich_message_text_spans.h"

#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdio>
#include <memory>

#include "core/log/log.h"
#include "ui/text/character_breaks.h"
#include "ui/text/linkify.h"

namespace chat {

namespace {

constexpr UChar32 kTextStyle = 0xFE0E;
constexpr UChar32 kEmojiStyle = 0xFE0F;
constexpr UChar32 kKeycap = 0x20E3;

std::string toUtf8(const icu::UnicodeString& s, int32_t start, int32_t end) {
  std::string out;
  s.tempSubStringBetween(start, end).toUTF8String(out);
  return out;
}

bool isAsciiLetter(UChar32 c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(UChar32 c) { return c >= '0' && c <= '9'; }

// One name as a literal alternative. Case is ignored the way a non-Unicode engine ignores
// it: ASCII letters by [xX] classes, so ICU's wider folding (the long s, the Kelvin sign)
// does not let other characters stand for them.
std::string escapedName(const std::string& name) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(name);
  std::string out;
  // Steps by code point, so a character made of a surrogate pair is escaped as one. The name "a1-"
  // becomes [aA]1\x{2D}.
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    char buf[24];
    if (isAsciiLetter(c)) {
      std::snprintf(buf, sizeof buf, "[%c%c]", static_cast<char>(u_tolower(c)),
                    static_cast<char>(u_toupper(c)));
    } else if (isAsciiDigit(c)) {
      std::snprintf(buf, sizeof buf, "%c", static_cast<char>(c));
    } else if (c < 0x80) {
      // Written as a hex code so that characters with a meaning in a pattern, such as "." or "(",
      // match only themselves.
      std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(c));
    } else {
      // The longest result, (?i:\x{10FFFF}), is 15 characters and fits buf with its terminator.
      std::snprintf(buf, sizeof buf, "(?i:\\x{%X})", static_cast<unsigned>(c));
    }
    out += buf;
  }
  return out;
}

// Whitespace, "/", one of the names, then whitespace or the end (not part of the match).
std::unique_ptr<icu::RegexPattern> commandPattern(const std::vector<std::string>& names) {
  std::string alternatives;
  for (const std::string& name : names) {
    if (name.empty()) continue;  // would make a bare "/" a command
    if (!alternatives.empty()) alternatives += "|";
    alternatives += escapedName(name);
  }
  // Null means there are no commands to look for; addCommandSteps then goes straight to the emoji
  // pass.
  if (alternatives.empty()) return nullptr;
  // The lookahead also settles names that begin alike: with "h" and "help", "/help" first tries
  // "h", fails at the "e" and falls back to "help". The leading whitespace may be empty, so
  // "go/help" holds a command too.
  const std::string pattern = "\\s*/(?:" + alternatives + ")(?=\\s|\\z)";
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::unique_ptr<icu::RegexPattern> p(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
  if (U_FAILURE(status)) {
    core::appLog(std::string("command pattern failed to compile: ") + u_errorName(status));
    return nullptr;
  }
  return p;
}

bool isKeycap(const icu::UnicodeString& cluster) {
  int32_t i = 0;
  const UChar32 base = cluster.char32At(i);
  if (!isAsciiDigit(base) && base != '*' && base != '#') return false;
  i = cluster.moveIndex32(i, 1);
  // The style selector is optional: "1" U+FE0F U+20E3 and "1" U+20E3 both count.
  if (i < cluster.length() && cluster.char32At(i) == kEmojiStyle) i = cluster.moveIndex32(i, 1);
  if (i >= cluster.length() || cluster.char32At(i) != kKeycap) return false;
  return cluster.moveIndex32(i, 1) == cluster.length();
}

bool isEmoji(const icu::UnicodeString& cluster) {
  bool emojiStyle = false;
  bool presentation = false;
  for (int32_t i = 0; i < cluster.length(); i = cluster.moveIndex32(i, 1)) {
    const UChar32 c = cluster.char32At(i);
    // The text-style selector decides at once, whatever the other characters of the cluster say.
    if (c == kTextStyle) return false;
    if (c == kEmojiStyle) emojiStyle = true;
    if (u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) presentation = true;
  }
  return emojiStyle || presentation || isKeycap(cluster);
}

void addEmojiSteps(const icu::UnicodeString& piece, std::vector<MessageSpan>& out) {
  icu::BreakIterator* it = ui::characterBreaks();
  if (!it) {
    // Without an iterator the whole piece stays one plain span, so no text is lost.
    out.push_back({MessageSpan::Kind::plain, toUtf8(piece, 0, piece.length()), {}});
    return;
  }
  it->setText(piece);
  // End of what is already stored. For "ab😀c" the emoji covers units 2 to 4: "ab" is stored first,
  // then the emoji, and "c" after the loop.
  int32_t gathered = 0;
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    if (!isEmoji(piece.tempSubStringBetween(start, end))) continue;
    if (start > gathered) {
      out.push_back({MessageSpan::Kind::plain, toUtf8(piece, gathered, start), {}});
    }
    out.push_back({MessageSpan::Kind::emoji, toUtf8(piece, start, end), {}});
    gathered = end;
  }
  if (gathered < piece.length()) {
    out.push_back({MessageSpan::Kind::plain, toUtf8(piece, gathered, piece.length()), {}});
  }
}

void addCommandSteps(const std::string& piece, const icu::RegexPattern* commands,
                     std::vector<MessageSpan>& out) {
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(piece);
  if (!commands) {
    addEmojiSteps(u, out);
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  // The matcher reads u in place, so u must stay alive and unchanged while m is used.
  std::unique_ptr<icu::RegexMatcher> m(commands->matcher(u, status));
  if (U_FAILURE(status)) {
    addEmojiSteps(u, out);
    return;
  }
  int32_t last = 0;
  while (m->find(status) && U_SUCCESS(status)) {
    const int32_t start = m->start(status);
    const int32_t end = m->end(status);
    if (start > last) addEmojiSteps(u.tempSubStringBetween(last, start), out);
    // Only whitespace can precede the slash in a match, so the first one from start is the
    // command's. In "hi /Help x" the match is units 2 to 8: the text is " /Help", the command
    // "/Help", as typed.
    const int32_t slash = u.indexOf(u'/', start);
    out.push_back({MessageSpan::Kind::command, toUtf8(u, start, end), toUtf8(u, slash, end)});
    last = end;
  }
  // Also picks up the remainder when the search stops on an error.
  if (last < u.length()) addEmojiSteps(u.tempSubStringBetween(last, u.length()), out);
}

}  // namespace

bool isEmojiCluster(const std::string& cluster) {
  return !cluster.empty() && isEmoji(icu::UnicodeString::fromUTF8(cluster));
}

std::vector<MessageSpan> buildMessageSpans(const std::string& text,
                                           const std::vector<std::string>& commandNames) {
  std::vector<MessageSpan> spans;
  const std::unique_ptr<icu::RegexPattern> commands = commandPattern(commandNames);
  for (ui::TextPiece& piece : ui::splitLinks(text)) {
    if (piece.link) {
      spans.push_back({MessageSpan::Kind::link, std::move(piece.text), {}});
    } else if (!piece.text.empty()) {
      // Commands are matched within one piece, so the end of a piece, even with a link right after
      // it, counts as the end of the text.
      addCommandSteps(piece.text, commands.get(), spans);
    }
  }
  return spans;
}

std::optional<std::string> appendedTail(const std::string& oldText, const std::string& newText) {
  // Equal texts give none as well: "ab" to "abc" yields "c", "ab" to "ab" nothing.
  if (newText.size() <= oldText.size()) return std::nullopt;
  if (newText.compare(0, oldText.size(), oldText) != 0) return std::nullopt;
  return newText.substr(oldText.size());
}

}  // namespace chat
