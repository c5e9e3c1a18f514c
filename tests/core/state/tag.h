// Text with a number appended, for the state tests' values.
#pragma once

#include <string>

namespace statetest {

// Built in steps: "x" + std::to_string(n) trips a g++ 12 -Wrestrict false positive.
inline std::string tag(const char* text, long long n) {
  std::string s(text);
  s += std::to_string(n);
  return s;
}

}  // namespace statetest
