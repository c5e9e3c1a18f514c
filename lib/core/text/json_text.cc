#include "core/text/json_text.h"

#include <limits>
#include <stdexcept>
#include <nlohmann/json.hpp>

#include "core/text/utf8.h"

namespace core {

namespace {

constexpr std::string_view kReplacementEscape = "\\ufffd";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of a "\uXXXX" escape starting at `at`, or -1.
int escapeAt(const std::string& text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  int unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const int digit = hexValue(text[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool isHigh(int unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLow(int unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Lone surrogates and NUL written as escapes; the replacement has the escape's length.
bool mendEscapes(std::string& text) {
  if (text.find("\\u") == std::string::npos) return false;
  bool changed = false;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!inString) {
      inString = c == '"';
      continue;
    }
    if (c == '"') {
      inString = false;
    } else if (c == '\\' && i + 1 < text.size()) {
      if (text[i + 1] != 'u') {
        ++i;  // a one-character escape, "\\" and "\"" included
        continue;
      }
      const int unit = escapeAt(text, i);
      if (unit < 0) continue;  // malformed: the parser reports it
      if (isHigh(unit) && isLow(escapeAt(text, i + 6))) {
        i += 11;  // a whole pair
        continue;
      }
      if (unit == 0 || isHigh(unit) || isLow(unit)) {
        text.replace(i, kReplacementEscape.size(), kReplacementEscape);
        changed = true;
      }
      i += 5;
    }
  }
  return changed;
}

// Whether brackets outside strings nest deeper than the limit. Runs before the parser, so a
// deep document never becomes a deep value: copying, comparing or writing one recurses.
bool nestsTooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return true;
    } else if (c == ']' || c == '}') {
      if (depth > 0) --depth;  // a stray closer is the parser's to refuse
    }
  }
  return false;
}

template <class Json>
Json parse(std::string_view input) {
  if (nestsTooDeep(input)) return Json(Json::value_t::discarded);
  if (isValidText(input) && input.find("\\u") == std::string_view::npos) {
    return Json::parse(input.begin(), input.end(), nullptr, false);
  }
  std::string text(input);
  makeValidJsonText(text);
  return Json::parse(text, nullptr, false);
}

template <class Json>
std::string dump(const Json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace);
}

template <typename Json>
std::optional<std::int64_t> codeOf(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  const auto it = answer.find("code");
  if (it == answer.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto value = it->template get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (it->is_number_integer()) return it->template get<std::int64_t>();
  return std::nullopt;
}

template <typename Json>
std::int64_t requiredCodeOf(const Json& answer) {
  const auto code = codeOf(answer);
  if (!code) throw std::runtime_error("the answer has no whole-number code");
  return *code;
}

}  // namespace

bool makeValidJsonText(std::string& text) {
  const bool bytes = makeValidText(text);
  const bool escapes = mendEscapes(text);
  return bytes || escapes;
}

nlohmann::json parseJson(std::string_view text) { return parse<nlohmann::json>(text); }

nlohmann::ordered_json parseOrderedJson(std::string_view text) {
  return parse<nlohmann::ordered_json>(text);
}

std::optional<std::int64_t> answerCode(const nlohmann::json& answer) { return codeOf(answer); }

std::optional<std::int64_t> answerCode(const nlohmann::ordered_json& answer) {
  return codeOf(answer);
}

std::int64_t requireAnswerCode(const nlohmann::json& answer) { return requiredCodeOf(answer); }

std::int64_t requireAnswerCode(const nlohmann::ordered_json& answer) {
  return requiredCodeOf(answer);
}

std::string dumpJson(const nlohmann::json& value, int indent) { return dump(value, indent); }

std::string dumpJson(const nlohmann::ordered_json& value, int indent) {
  return dump(value, indent);
}

}  // namespace core
