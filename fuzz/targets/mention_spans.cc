// The composer's mention spans: any text parses into a span tree whose leaves lie in the
// text in order, and whose mention tokens are well-formed ranges.
#include <cstddef>
#include <cstdint>

#include "features/composer/mention_span_builder.h"
#include "features/composer/mention_text_unicode.h"
#include "support/fuzz_support.h"
#include "support/markup_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string utf8 = fuzz::bytesOf(data, size);
  if (!fuzz::isUtf8(utf8)) return 0;  // the text field holds valid text only
  const std::u32string text = composer::toChars(utf8);
  const int length = static_cast<int>(text.size());
  for (const auto& m : composer::mentionTokens(text, {})) {
    fuzz::check(0 <= m.start && m.start < m.end && m.end <= length, "a token outside the text");
  }
  const composer::MentionSpanBuilder builder;
  const composer::Span root = builder.build(text);
  int last = 0;
  for (const composer::Span* leaf : composer::leafSpans(root)) {
    fuzz::check(leaf->start >= last && leaf->start <= length, "a leaf out of order");
    last = leaf->start;
  }
  (void)composer::composeMessage(root);
  return 0;
}
