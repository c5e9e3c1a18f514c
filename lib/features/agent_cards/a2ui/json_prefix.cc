/*
 * Recognises JSON one character at a time and keeps its whole state between calls. feed passes
 * each unread character to step, which first continues an unfinished string, literal or number and
 * otherwise lets expect_ decide what may come next. The open braces and brackets lie on stack_;
 * when the last one closes, afterValue marks the text as done.
 */
#include "features/agent_cards/a2ui/json_prefix.h"

#include <cctype>
#include <cstring>

namespace a2ui {

namespace {
bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isNumberChar(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.' ||
         c == 'e' || c == 'E';
}
}  // namespace

void JsonPrefixScanner::afterValue() {
  if (stack_.empty()) {
    done_ = true;
    return;
  }
  expect_ = Expect::commaOrClose;
}

bool JsonPrefixScanner::close(char c) {
  if (stack_.empty()) return false;
  // Both sides must agree: '}' needs '{' on top of the stack, and ']' needs '['.
  if ((c == '}') != (stack_.back() == '{')) return false;
  stack_.pop_back();
  afterValue();
  return true;
}

bool JsonPrefixScanner::step(char c) {
  if (inString_) {
    if (hexLeft_ > 0) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
      --hexLeft_;
      return true;
    }
    if (escape_) {
      escape_ = false;
      if (c == 'u') {
        hexLeft_ = 4;
        return true;
      }
      // strchr also finds the terminating zero of its string, so a zero character has to be
      // excluded separately.
      return std::strchr("\"\\/bfnrt", c) != nullptr && c != '\0';
    }
    if (c == '\\') {
      escape_ = true;
      return true;
    }
    if (static_cast<unsigned char>(c) < 0x20) return false;
    if (c == '"') {
      inString_ = false;
      // expect_ was set to colon when the key opened, which is how a key is told from a value
      // here.
      if (expect_ == Expect::colon) return true;  // a key: the colon follows
      afterValue();
    }
    return true;
  }
  if (literal_) {
    if (c != *literal_) return false;
    ++literal_;
    if (*literal_ == '\0') {
      literal_ = nullptr;
      afterValue();
    }
    return true;
  }
  if (inNumber_) {
    if (isNumberChar(c)) return true;
    inNumber_ = false;
    // A number has no closing character of its own. In {"a":1} the '}' ends the 1, and then goes
    // on below to close the object.
    afterValue();  // the number ended: this character is read as what follows it
  }
  if (isJsonSpace(c)) return true;
  switch (expect_) {
    case Expect::keyOrClose:
      if (c == '}') return close(c);
      [[fallthrough]];
    case Expect::key:
      if (c != '"') return false;
      inString_ = true;
      expect_ = Expect::colon;
      return true;
    case Expect::colon:
      if (c != ':') return false;
      expect_ = Expect::value;
      return true;
    case Expect::commaOrClose:
      if (c == ',') {
        // After a comma a closing character is no longer allowed, so {"a":1,} and [1,] are
        // refused.
        expect_ = stack_.back() == '{' ? Expect::key : Expect::value;
        return true;
      }
      return (c == '}' || c == ']') && close(c);
    case Expect::valueOrClose:
      if (c == ']') return close(c);
      [[fallthrough]];
    case Expect::value:
      if (c == '{' || c == '[') {
        if (stack_.size() >= kMaxNesting) return false;
        stack_.push_back(c);
        expect_ = c == '{' ? Expect::keyOrClose : Expect::valueOrClose;
        return true;
      }
      if (stack_.empty()) return false;  // the top value must be an object
      if (c == '"') {
        inString_ = true;
        expect_ = Expect::commaOrClose;  // a value string: afterValue() when it ends
        return true;
      }
      if (c == 't' || c == 'f' || c == 'n') {
        // The first letter is already consumed, so only the rest remains to be matched.
        literal_ = c == 't' ? "rue" : c == 'f' ? "alse" : "ull";
        return true;
      }
      if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
        inNumber_ = true;
        return true;
      }
      return false;
  }
  return false;
}

// `text` must be the whole text from its start on each call, not just the new piece, because pos_
// indexes into it. Both complete and invalid are final: later calls repeat them without reading.
JsonPrefixScanner::Result JsonPrefixScanner::feed(std::string_view text) {
  if (broken_) return Result::invalid;
  if (done_) return Result::complete;
  while (pos_ < text.size()) {
    if (pos_ >= kMaxBytes || !step(text[pos_])) {
      broken_ = true;
      return Result::invalid;
    }
    ++pos_;
    // Stops just past the closing brace and leaves what follows unread: for {"a":1} with more text
    // behind it, end() is 7.
    if (done_) return Result::complete;
  }
  return Result::needMore;
}

}  // namespace a2ui
