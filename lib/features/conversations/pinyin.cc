#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>

#include <memory>
#include <mutex>

#include "core/log/log.h"
#include "features/conversations/conversation_list.h"

namespace conversations {

namespace {

// Han to Latin with tone marks, then the marks dropped (ü becomes u) and lower case.
constexpr char kPinyinRules[] = "Han-Latin; Latin-ASCII; Any-Lower";
constexpr char kNoReading[] = "#";

// Made once; ICU transliterators are not safe to share between threads, hence the lock.
icu::Transliterator* pinyinTransliterator(std::mutex*& lock) {
  static std::mutex mutex;
  static std::unique_ptr<icu::Transliterator> instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
        icu::UnicodeString::fromUTF8(kPinyinRules), UTRANS_FORWARD, status));
    if (U_FAILURE(status)) {
      core::appLog(std::string("[conversations] no pinyin transliterator: ") + u_errorName(status));
      t.reset();
    }
    return t;
  }();
  lock = &mutex;
  return instance.get();
}

bool isHan(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  return uscript_getScript(c, &status) == USCRIPT_HAN && U_SUCCESS(status);
}

// The syllable of one Han character: ASCII letters only, or "#" when there is no reading.
std::string syllableOf(icu::Transliterator* t, UChar32 c) {
  if (!t) return kNoReading;
  icu::UnicodeString s(c);
  t->transliterate(s);
  std::string latin;
  s.toUTF8String(latin);
  std::string letters;
  for (char ch : latin) {
    if (ch >= 'a' && ch <= 'z') {
      letters += ch;
    } else if (ch != ' ' && ch != '\'') {
      return kNoReading;  // left as it was, or something that is not a syllable
    }
  }
  return letters.empty() ? kNoReading : letters;
}

}  // namespace

std::string pinyinForm(const std::string& text) {
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(text);
  std::mutex* lock = nullptr;
  icu::Transliterator* t = pinyinTransliterator(lock);
  std::lock_guard guard(*lock);
  std::string out;
  out.reserve(text.size() * 2);
  for (int32_t i = 0; i < source.length();) {
    const UChar32 c = source.char32At(i);
    i += U16_LENGTH(c);
    if (isHan(c)) {
      out += syllableOf(t, c);
    } else {
      icu::UnicodeString(c).toUTF8String(out);
    }
  }
  return out;
}

}  // namespace conversations
