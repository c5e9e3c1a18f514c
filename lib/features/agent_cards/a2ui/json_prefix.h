// JsonPrefixScanner: follows a JSON object as its text arrives and tells whether what came
// so far can still become one, and where it ends. It resumes where it stopped, so an object
// that arrives in many pieces is read once, not once per piece.
//
//   a2ui::JsonPrefixScanner scan;
//   auto r = scan.feed(text, from);      // from: first byte not seen yet
//   if (r == a2ui::JsonPrefixScanner::Result::complete) decode(text.substr(0, scan.end()));
//
// Only the syntax is followed (nesting, strings, escapes, literals, number characters); the
// decoder still has the last word on a complete text. Deeper than kMaxNesting or longer
// than kMaxBytes is not JSON.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace a2ui {

class JsonPrefixScanner {
 public:
  enum class Result { needMore, complete, invalid };
  static constexpr std::size_t kMaxNesting = 64;
  static constexpr std::size_t kMaxBytes = 1 << 20;

  // Reads text[from..) (text[0] is the opening brace; `from` is where the last call stopped).
  Result feed(std::string_view text);
  // One past the closing brace once complete.
  std::size_t end() const { return pos_; }

 private:
  enum class Expect { value, keyOrClose, key, colon, commaOrClose, valueOrClose };
  bool step(char c);
  bool close(char c);
  void afterValue();

  std::vector<char> stack_;  // '{' or '['
  Expect expect_ = Expect::value;
  std::size_t pos_ = 0;
  bool inString_ = false;
  bool escape_ = false;
  int hexLeft_ = 0;
  const char* literal_ = nullptr;  // rest of true/false/null being read
  bool inNumber_ = false;
  bool done_ = false;
  bool broken_ = false;
};

}  // namespace a2ui
