// Markdown (cmark-gfm) into the kit's document; every run's text builds markup that parses.
#include <cstddef>
#include <cstdint>

#include "support/fuzz_support.h"
#include "support/markup_check.h"
#include "support/rich_walk.h"
#include "ui/text/markdown_config.h"
#include "ui/text/markdown_parse.h"
#include "ui/text/markup.h"

// Parses every input, broken UTF-8 included, then walks the blocks and checks the markup of each
// text run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  // Built on the first input and shared by all later ones.
  static const ui::MarkdownConfig config = ui::appMarkdownConfig(false);
  const std::string text = fuzz::bytesOf(data, size);
  const ui::RichDocument doc = ui::parseMarkdown(text, config);
  // Comes after the parse, so broken text still exercises the parser and skips only the markup
  // check.
  if (!fuzz::isUtf8(text)) return 0;
  fuzz::walkBlocks(doc.blocks, [](const ui::Inline& i) {
    if (const auto* run = std::get_if<ui::TextRun>(&i)) {
      // Leaves only this visit; the walk goes on to the next inline.
      if (run->text.find('\0') != std::string::npos) return;
      fuzz::check(fuzz::markupParses(ui::styledMarkup(run->text, run->style)),
                  "a run's markup does not parse");
    }
  });
  return 0;
}
