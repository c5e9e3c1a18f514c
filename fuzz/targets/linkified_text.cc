// LinkifiedText's spans: the pieces give back the (UTF-8) text, and the markup the label builds
// from them (links and plain runs in their styles) always parses.
#include <cstddef>
#include <cstdint>

#include "support/fuzz_support.h"
#include "support/markup_check.h"
#include "ui/text/linkify.h"
#include "ui/text/markup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string text = fuzz::bytesOf(data, size);
  const std::vector<ui::TextPiece> pieces = ui::splitLinks(text);
  std::string joined;
  for (const auto& p : pieces) {
    fuzz::check(!p.text.empty(), "an empty piece");
    joined += p.text;
  }
  if (!fuzz::isUtf8(text)) {
    // Broken UTF-8 comes back with replacement characters, which the label can show.
    fuzz::check(fuzz::isUtf8(joined), "the pieces of broken text are not UTF-8");
    return 0;
  }
  fuzz::check(joined == text, "the pieces do not give back the text");
  if (text.find('\0') != std::string::npos) return 0;
  // As LinkifiedText::setText builds its markup.
  const ui::TextStyle style{.size = 14, .color = 0xFF333333};
  const ui::TextStyle link{.underline = true};
  std::string markup;
  for (const auto& p : pieces) {
    markup += p.link ? ui::linkMarkup(p.text, p.text, link) : ui::styledMarkup(p.text, style);
    // What Pango gets of the piece once the label has taken the link out.
    fuzz::check(fuzz::markupParses(ui::styledMarkup(p.text, p.link ? link : style)),
                "a piece's markup does not parse");
  }
  fuzz::check(fuzz::labelMarkupWellFormed(markup), "the label's markup is not well-formed");
  return 0;
}
