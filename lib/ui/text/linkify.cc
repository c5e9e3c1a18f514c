#include "ui/text/linkify.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>

#include "core/log/log.h"

namespace ui {

namespace {

// The address pattern of the kit, spelled for ICU so that it keeps the meaning it has in a
// non-Unicode regular expression engine:
// - case-insensitivity is written out as [xX] classes, because ICU's case folding would
//   also let "ſ" (long s) or the Kelvin sign stand for ASCII letters;
// - ICU's \b treats Chinese characters as word characters, so "https://a.com你好" would not
//   match; the ASCII boundary after the domain is (?![A-Za-z0-9_]).
constexpr const char* kLinkPattern =
    "(([hH][tT][tT][pP][sS]?|[fF][tT][pP]|[lL][iI][qQ][iI][aA][oO]):\\/\\/"
    "(?:[wW][wW][wW]\\.)?[-a-zA-Z0-9@:%._\\+~#=]{2,256}\\.[a-zA-Z]{2,4}(?![A-Za-z0-9_])"
    "([-a-zA-Z0-9@:%_\\+.~#?&//=]*))";

std::string toUtf8(const icu::UnicodeString& s, int32_t start, int32_t end) {
  std::string out;
  s.tempSubStringBetween(start, end).toUTF8String(out);
  return out;
}

}  // namespace

struct LinkPattern::Compiled {
  std::unique_ptr<icu::RegexPattern> pattern;
};

LinkPattern::LinkPattern(const char* icuPattern) : compiled_(std::make_unique<Compiled>()) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  compiled_->pattern.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(icuPattern), 0,
                                                      parseError, status));
  if (U_FAILURE(status)) {
    core::appLog(std::string("link pattern failed to compile: ") + u_errorName(status));
    compiled_->pattern.reset();
  }
}

LinkPattern::~LinkPattern() = default;

std::vector<TextPiece> LinkPattern::split(const std::string& text) const {
  std::vector<TextPiece> pieces;
  if (text.empty()) return pieces;
  if (!compiled_->pattern) return {{text, false}};

  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(compiled_->pattern->matcher(u, status));
  if (U_FAILURE(status)) return {{text, false}};

  int32_t last = 0;
  while (m->find(status) && U_SUCCESS(status)) {
    const int32_t start = m->start(status);
    const int32_t end = m->end(status);
    if (start > last) pieces.push_back({toUtf8(u, last, start), false});
    pieces.push_back({toUtf8(u, start, end), true});
    last = end;
  }
  if (last < u.length()) pieces.push_back({toUtf8(u, last, u.length()), false});
  return pieces;
}

std::vector<TextPiece> splitLinks(const std::string& text) {
  static const LinkPattern pattern(kLinkPattern);
  return pattern.split(text);
}

}  // namespace ui
