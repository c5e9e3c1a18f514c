// Colour texts of the drawing item: nothing throws, and a colour comes only from "#" and six
// or eight hexadecimal digits (six: opaque) or from a name of the table in any case.
#include "features/agent_cards/canvas_color.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::setUp();
  const std::string text = fuzz::bytesOf(data, size);
  const auto colour = agent_cards::parseCanvasColor(text);
  if (!colour) return 0;
  const bool hex = text.size() == 7 || text.size() == 9;
  if (hex && text[0] == '#') {
    for (std::size_t i = 1; i < text.size(); ++i) {
      fuzz::check(std::isxdigit(static_cast<unsigned char>(text[i])) != 0,
                  "a colour from a text that is not hexadecimal");
    }
    if (text.size() == 7)
      fuzz::check((*colour >> 24) == 0xFF, "six digits gave a colour that is not opaque");
    return 0;
  }
  fuzz::check(text.size() >= 3 && text.size() <= 6, "a colour from a text that is no name");
  for (char c : text)
    fuzz::check(std::isalpha(static_cast<unsigned char>(c)) != 0, "a name with a non-letter");
  return 0;
}
