// The HTML subset (gumbo) into the kit's document: never fails hard, and every link that
// reaches the document may be followed.
#include <cstddef>
#include <cstdint>

#include "support/fuzz_support.h"
#include "support/rich_walk.h"
#include "ui/text/html_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  static const ui::MarkdownConfig config = ui::htmlConfig(false);
  const std::string html = fuzz::bytesOf(data, size);
  const ui::HtmlParseResult result = ui::parseHtml(html, config);
  if (!result.ok) return 0;
  fuzz::walkBlocks(result.document.blocks, [](const ui::Inline& i) {
    if (const auto* run = std::get_if<ui::TextRun>(&i)) {
      if (!run->link.empty()) {
        fuzz::check(ui::isSafeLinkAddress(run->link), "an unsafe link reached the document");
      }
    }
  });
  (void)ui::isSafeLinkAddress(html);
  return 0;
}
