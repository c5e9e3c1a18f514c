#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace prototest {

// One hand-written encoding from golden_cases.json.
struct GoldenCase {
  std::string name;
  std::string type;   // full message name
  std::string text;   // text format
  std::string bytes;  // the decoded expected encoding
};

const std::vector<GoldenCase>& goldenCases();
const GoldenCase& goldenCase(std::string_view name);

// Hex pairs to bytes; spaces and '|' are separators.
std::string fromHex(std::string_view hex);
std::string toHex(std::string_view bytes);

}  // namespace prototest
