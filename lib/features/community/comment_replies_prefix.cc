#include "features/community/comment_replies_prefix.h"

#include <unicode/regex.h>
#include <unicode/utext.h>

#include <memory>

namespace community {

namespace {

// Single-line mode: ^ and $ only at the ends of the input; "." stops at line breaks.
constexpr char kReplyPrefixPattern[] = "^回复 @\\[([^\\:\\]]+)\\:(.*?)\\]：([\\s\\S]*)$";

// Compiled once; each parse gets its own matcher.
const icu::RegexPattern* replyPrefixPattern() {
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(kReplyPrefixPattern), 0, parseError, status));
    return U_SUCCESS(status) ? std::move(p) : nullptr;
  }();
  return pattern.get();
}

// Group `n` of the match as bytes of the UTF-8 input (the UText's native indices are byte
// offsets); none when the group took no part.
std::optional<std::string> replyPrefixGroup(icu::RegexMatcher& matcher, const std::string& text,
                                            int n) {
  UErrorCode status = U_ZERO_ERROR;
  const int64_t start = matcher.start64(n, status);
  const int64_t end = matcher.end64(n, status);
  if (U_FAILURE(status) || start < 0 || end < start) return std::nullopt;
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

}  // namespace

ReplyPrefix parseReplyPrefix(const std::string& text) {
  ReplyPrefix plain{std::nullopt, std::nullopt, text};
  const icu::RegexPattern* pattern = replyPrefixPattern();
  if (!pattern) return plain;
  UErrorCode status = U_ZERO_ERROR;
  UText* input = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_FAILURE(status)) return plain;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
  ReplyPrefix out = plain;
  if (U_SUCCESS(status)) {
    matcher->reset(input);
    if (matcher->matches(status) && U_SUCCESS(status)) {
      out.userId = replyPrefixGroup(*matcher, text, 1);
      out.nickname = replyPrefixGroup(*matcher, text, 2);
      out.text = replyPrefixGroup(*matcher, text, 3).value_or(std::string());
    }
  }
  matcher.reset();
  utext_close(input);
  return out;
}

std::string formatReplyPrefix(const std::string& userId, const std::string& nickname) {
  return "回复 @[" + userId + ":" + nickname + "]：";
}

}  // namespace community
