// Byte sequences that break the client's text rule (valid UTF-8, no NUL), as a peer might
// send them inside otherwise good text.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct BadText {
  const char* name;
  std::string bytes;  // "好" + the bad sequence + "x"
};

inline std::vector<BadText> badTexts() {
  using namespace std::string_literals;
  return {
      {"lone continuation byte", "好\x80x"s},
      {"overlong form", "好\xC0\xAFx"s},
      {"encoded surrogate", "好\xED\xA0\x80x"s},
      {"truncated sequence at the end", "好x\xE4\xB8"s},
      {"byte 0xFF", "好\xFFx"s},
      {"embedded NUL", "好\0x"s},
  };
}

inline constexpr const char kReplacementChar[] = "\xEF\xBF\xBD";

}  // namespace testsupport
