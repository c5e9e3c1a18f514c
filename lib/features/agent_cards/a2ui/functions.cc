/*
 * Evaluates the bindings and function calls in component JSON against a DataModel. evaluateValue()
 * reads a path, or evaluates a call's arguments and hands them to callFunction(), which picks the
 * function by name. formatString goes through FnFormatter, whose embedded calls come back to
 * callFunction(). Paths looked up on the way are added to the caller's ReadPaths when one is
 * given. resolveActionContext() and runChecks() apply this to an action's data and a component's
 * checks.
 */
#include "features/agent_cards/a2ui/functions.h"

#include <unicode/calendar.h>
#include <unicode/curramt.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/plurrule.h>
#include <unicode/regex.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>

#include "features/agent_cards/a2ui/a2ui_log.h"

namespace a2ui {

namespace {

// Roughly milliseconds of matching, and bytes of backtracking stack.
constexpr int32_t kRegexTimeLimit = 100;
constexpr int32_t kRegexStackLimit = 256 * 1024;
constexpr std::size_t kMaxPatternBytes = 4096;
// Expressions open inside one another in a formatString; one nested deeper gives null.
constexpr int kMaxFormatDepth = 16;
// Levels of lists and objects followed in an action's context; anything below counts as having no
// value.
constexpr int kMaxContextDepth = 32;
constexpr int kMaxFractionDigits = 20;

std::function<void(const std::string&)>& openUrlHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// Number formats follow the client's language; plural categories follow the agent's
// English words ("one"/"other"), as the catalog's examples do.
const icu::Locale& fnNumberLocale() {
  static const icu::Locale locale("zh", "CN");
  return locale;
}

std::string fnToUtf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Only the JSON value true counts. 1, "true" and null are all false, so a check whose condition
// cannot be evaluated fails.
bool fnTruthy(const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>();
  return false;
}

// The whole text must be a finite number: "12" gives 12, while "12px" stops strtod() before the
// end and gives none. Empty text is refused first, because strtod() would stop at its terminator
// and seem to have read 0.
std::optional<double> fnNumber(const nlohmann::json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const std::string s = v.get<std::string>();
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    if (end && *end == '\0' && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

std::string fnText(const nlohmann::json& v) { return displayText(v); }

// Counts code points, not bytes: "李明" is 2, though it takes 6 bytes in UTF-8.
std::size_t fnLength(const std::string& utf8) {
  return static_cast<std::size_t>(icu::UnicodeString::fromUTF8(utf8).countChar32());
}

bool fnEmail(const std::string& s) {
  const auto at = s.find('@');
  if (at == std::string::npos || at == 0 || s.find('@', at + 1) != std::string::npos) return false;
  for (std::size_t i = 0; i < at; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!std::isalnum(c) && std::string("._%+-").find(static_cast<char>(c)) == std::string::npos) {
      return false;
    }
  }
  const std::string domain = s.substr(at + 1);
  std::size_t start = 0;
  int labels = 0;
  std::string last;
  while (true) {
    const auto dot = domain.find('.', start);
    const std::string label = domain.substr(start, dot == std::string::npos ? dot : dot - start);
    if (label.empty()) return false;
    for (unsigned char c : label) {
      if (!std::isalnum(c) && c != '-') return false;
    }
    ++labels;
    last = label;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  if (labels < 2 || last.size() < 2) return false;
  for (unsigned char c : last) {
    if (!std::isalpha(c)) return false;
  }
  return true;
}

void fnConfigureDigits(icu::NumberFormat& f, const nlohmann::json& args) {
  // Minimum and maximum are set alike, so "decimals" pads as well as rounds: 2 turns 3.5 into
  // "3.50". The count is clamped to 0 to 20, and one that is not a number is ignored.
  if (auto d = args.find("decimals"); d != args.end()) {
    if (auto n = fnNumber(*d)) {
      const int digits = std::clamp(static_cast<int>(*n), 0, kMaxFractionDigits);
      f.setMinimumFractionDigits(digits);
      f.setMaximumFractionDigits(digits);
    }
  }
  if (auto g = args.find("grouping"); g != args.end() && g->is_boolean()) {
    f.setGroupingUsed(g->get<bool>());
  }
}

nlohmann::json fnFormatNumber(const nlohmann::json& args, bool currency) {
  auto value = fnNumber(args.value("value", nlohmann::json()));
  if (!value) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> f(
      currency ? icu::NumberFormat::createCurrencyInstance(fnNumberLocale(), status)
               : icu::NumberFormat::createInstance(fnNumberLocale(), status));
  if (U_FAILURE(status) || !f) return nullptr;
  if (currency) {
    const std::string code = fnText(args.value("currency", nlohmann::json("USD")));
    if (code.size() != 3) return nullptr;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(code);
    f->setCurrency(u.getTerminatedBuffer(), status);
    if (U_FAILURE(status)) return nullptr;
  }
  // Halves round away from zero, as the standard's reference clients do.
  f->setRoundingMode(icu::NumberFormat::kRoundHalfUp);
  // Comes after setCurrency(), so that an explicit "decimals" has the last word over the
  // currency's usual digits.
  fnConfigureDigits(*f, args);
  icu::UnicodeString out;
  f->format(*value, out);
  return fnToUtf8(out);
}

// Milliseconds since the epoch of an ISO 8601 text (local time without an offset) or a
// number of milliseconds.
std::optional<double> fnDateMillis(const nlohmann::json& v) {
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  const std::string s = v.get<std::string>();
  int y = 0, mo = 1, d = 1, h = 0, mi = 0, sec = 0;
  int consumed = 0;
  // %n stores the characters read and is not counted as a field, so 3 means a full date. For
  // "2024-05-06" `consumed` is 10, where a time part would start.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &consumed) != 3) {
    // A time of day alone.
    if (std::sscanf(s.c_str(), "%2d:%2d%n", &h, &mi, &consumed) != 2) return std::nullopt;
    // The failed date scan may have left the hour in y ("12:30" stores 12), so the year is set
    // back; month and day are still 1.
    y = 1970;
  }
  std::size_t pos = static_cast<std::size_t>(consumed);
  if (pos < s.size() && (s[pos] == 'T' || s[pos] == ' ')) {
    int c2 = 0;
    if (std::sscanf(s.c_str() + pos + 1, "%2d:%2d%n", &h, &mi, &c2) != 2) return std::nullopt;
    pos += 1 + static_cast<std::size_t>(c2);
    if (pos < s.size() && s[pos] == ':') {
      int c3 = 0;
      if (std::sscanf(s.c_str() + pos + 1, "%2d%n", &sec, &c3) != 1) return std::nullopt;
      pos += 1 + static_cast<std::size_t>(c3);
    }
    // A fraction of a second is skipped, not added: "10:00:00.250" counts as 10:00:00.
    while (pos < s.size() && (s[pos] == '.' || std::isdigit(static_cast<unsigned char>(s[pos])))) {
      ++pos;
    }
  }
  std::optional<int> offsetMinutes;
  if (pos < s.size()) {
    if (s[pos] == 'Z') {
      offsetMinutes = 0;
    } else if (s[pos] == '+' || s[pos] == '-') {
      int oh = 0, om = 0;
      if (std::sscanf(s.c_str() + pos + 1, "%2d:%2d", &oh, &om) < 1) return std::nullopt;
      offsetMinutes = (s[pos] == '-' ? -1 : 1) * (oh * 60 + om);
    } else {
      return std::nullopt;
    }
  }
  // The day may be up to 31 in every month; the calendar is lenient by default and carries 31
  // April over to 1 May. Second 60 likewise runs into the next minute.
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Calendar> cal(
      offsetMinutes ? icu::Calendar::createInstance(*icu::TimeZone::getGMT(), status)
                    : icu::Calendar::createInstance(status));
  if (U_FAILURE(status)) return std::nullopt;
  // A new calendar holds the current moment; without clear() its milliseconds would stay in the
  // result.
  cal->clear();
  cal->set(y, mo - 1, d, h, mi, sec);
  double ms = cal->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  // The fields were read as GMT, so the offset is taken off: "2024-05-06T08:00+08:00" loses 480
  // minutes and becomes 00:00 GMT.
  if (offsetMinutes) ms -= *offsetMinutes * 60000.0;
  return ms;
}

// The moment is shown in the default time zone, whatever offset the text had: "2024-05-06T20:00Z"
// gives 2024-05-07 where local time is eight hours ahead.
nlohmann::json fnFormatDate(const nlohmann::json& args) {
  auto ms = fnDateMillis(args.value("value", nlohmann::json()));
  if (!ms) return nullptr;
  const std::string pattern = fnText(args.value("format", nlohmann::json("yyyy-MM-dd")));
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat f(icu::UnicodeString::fromUTF8(pattern), fnNumberLocale(), status);
  if (U_FAILURE(status)) return nullptr;
  icu::UnicodeString out;
  f.format(*ms, out);
  return fnToUtf8(out);
}

// English has the categories "one", for 1, and "other". For 0 a "zero" text is preferred; then
// comes the category's text, then "other", else null. With one "item" and other "items", 1 gives
// "item" and 0 gives "items".
nlohmann::json fnPluralize(const nlohmann::json& args) {
  auto value = fnNumber(args.value("value", nlohmann::json()));
  if (!value) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale("en"), status));
  if (U_FAILURE(status) || !rules) return nullptr;
  const std::string category = fnToUtf8(rules->select(*value));
  if (*value == 0 && args.contains("zero")) return fnText(args["zero"]);
  if (args.contains(category)) return fnText(args[category]);
  if (args.contains("other")) return fnText(args["other"]);
  return nullptr;
}

// ---- formatString: ${path} and ${fn(name:value, ...)} inside a text.

struct FnFormatter {
  // Held by reference: the model and the context must outlive the formatter, which callFunction()
  // makes for a single call.
  const DataModel& model;
  const std::string& context;
  ReadPaths* reads;
  int depth = 0;

  nlohmann::json readPath(const std::string& path) {
    const std::string absolute = resolvePath(context, path);
    // Recorded even when nothing is found, so a caller listening to these paths can learn of data
    // that arrives later.
    if (reads) reads->push_back(absolute);
    const nlohmann::json* found = model.find(absolute);
    return found ? *found : nlohmann::json();
  }

  // The end of the expression that starts at `from` (just after "${"): the index of its "}".
  static std::size_t closing(const std::string& s, std::size_t from) {
    // Braces inside quotes do not count, and each inner "${" needs its own "}": in "${f(a:'}')}"
    // the quoted brace is passed over. npos means the expression is never closed.
    int nested = 0;
    char quote = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
      const char c = s[i];
      if (quote) {
        if (c == '\\') ++i;
        else if (c == quote) quote = 0;
      } else if (c == '\'' || c == '"') {
        quote = c;
      } else if (c == '$' && i + 1 < s.size() && s[i + 1] == '{') {
        ++nested;
        ++i;
      } else if (c == '}') {
        if (nested == 0) return i;
        --nested;
      }
    }
    return std::string::npos;
  }

  static std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\n");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\n") - b + 1);
  }

  // The order of the tests gives the meaning: '5' in quotes is text, a bare 5 is a number,
  // "${...}" is a nested expression, and whatever fits no test is a data path.
  nlohmann::json argument(const std::string& raw) {
    const std::string t = trim(raw);
    if (t.size() >= 2 && (t.front() == '\'' || t.front() == '"') && t.back() == t.front()) {
      std::string out;
      for (std::size_t i = 1; i + 1 < t.size(); ++i) {
        // A backslash lets the next character through, so 'it\'s' gives it's. The bound keeps one
        // right before the closing quote as a plain character.
        if (t[i] == '\\' && i + 2 < t.size()) ++i;
        out += t[i];
      }
      return out;
    }
    if (t == "true") return true;
    if (t == "false") return false;
    if (t == "null") return nullptr;
    if (auto n = fnNumber(t)) return *n;
    if (t.size() >= 3 && t.compare(0, 2, "${") == 0 && t.back() == '}') {
      return expression(t.substr(2, t.size() - 3));
    }
    return readPath(t);
  }

  nlohmann::json expression(const std::string& raw) {
    if (++depth > kMaxFormatDepth) {
      --depth;
      return nullptr;
    }
    const std::string e = trim(raw);
    nlohmann::json result;
    const auto paren = e.find('(');
    // A call is a name of letters, digits and underscores, then "(", with ")" at the very end.
    // Anything else, such as "/user/name", is read as a path.
    bool isCall = paren != std::string::npos && paren > 0 && e.back() == ')';
    for (std::size_t i = 0; isCall && i < paren; ++i) {
      if (!std::isalnum(static_cast<unsigned char>(e[i])) && e[i] != '_') isCall = false;
    }
    if (isCall) {
      const std::string name = e.substr(0, paren);
      const std::string inner = e.substr(paren + 1, e.size() - paren - 2);
      nlohmann::json args = nlohmann::json::object();
      // Split on commas outside quotes and nested expressions.
      std::size_t start = 0;
      int nested = 0;
      char quote = 0;
      for (std::size_t i = 0; i <= inner.size(); ++i) {
        // A comma is supplied after the end, so the last argument is stored by the same branch as
        // the others. "value:${/price}, decimals:2" splits into two parts.
        const char c = i < inner.size() ? inner[i] : ',';
        if (quote) {
          if (c == '\\') ++i;
          else if (c == quote) quote = 0;
          continue;
        }
        if (c == '\'' || c == '"') quote = c;
        else if (c == '{' || c == '(') ++nested;
        else if (c == '}' || c == ')') --nested;
        else if (c == ',' && nested <= 0) {
          const std::string part = inner.substr(start, i - start);
          start = i + 1;
          // Only the first colon splits, so a value can hold colons itself, as in format:'HH:mm'.
          // A part without one is skipped, which also covers an empty argument list.
          const auto colon = part.find(':');
          if (colon == std::string::npos) continue;
          args[trim(part.substr(0, colon))] = argument(part.substr(colon + 1));
        }
      }
      result = callFunction(name, args, model, context, reads);
    } else {
      result = readPath(e);
    }
    --depth;
    return result;
  }

  // A list reads as its elements joined by commas, as the standard's reference clients
  // write it.
  static std::string interpolated(const nlohmann::json& v) {
    if (!v.is_array()) return displayText(v);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ",";
      // Nested lists are flattened and null adds no text: [1,[2,3]] gives "1,2,3" and [1,null,2]
      // gives "1,,2".
      out += interpolated(v[i]);
    }
    return out;
  }

  // Inserted values are not scanned again, so a "${" that comes from the data stays as it is. A
  // backslash before "${" keeps it as text, and an unclosed expression is copied as written.
  std::string format(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && s.compare(i + 1, 2, "${") == 0) {
        out += "${";
        i += 2;
        continue;
      }
      if (s.compare(i, 2, "${") == 0) {
        const std::size_t end = closing(s, i + 2);
        if (end == std::string::npos) {
          out += s.substr(i);
          break;
        }
        out += interpolated(expression(s.substr(i + 2, end - i - 2)));
        i = end;
        continue;
      }
      out += s[i];
    }
    return out;
  }
};

}  // namespace

void setOpenUrlHook(std::function<void(const std::string&)> hook) {
  openUrlHook() = std::move(hook);
}

// "args" may be missing. evaluateValue() tests "path" first, so an object with a string "path" is
// a binding even if it has "call" too.
bool isFunctionCall(const nlohmann::json& value) {
  if (!value.is_object()) return false;
  auto call = value.find("call");
  return call != value.end() && call->is_string();
}

// True when the pattern occurs anywhere in the value: "[0-9]+" fits "ab12", and a whole-value
// match needs ^ and $. A pattern that is too long, does not compile or runs into a limit logs a
// warning and counts as no match.
bool limitedRegexFind(const std::string& pattern, const std::string& value) {
  if (pattern.size() > kMaxPatternBytes) {
    log(LogLevel::warning, "regular expression too long");
    return false;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::RegexMatcher matcher(icu::UnicodeString::fromUTF8(pattern), 0, status);
  if (U_FAILURE(status)) {
    log(LogLevel::warning, std::string("regular expression does not compile: ") + u_errorName(status));
    return false;
  }
  matcher.setTimeLimit(kRegexTimeLimit, status);
  matcher.setStackLimit(kRegexStackLimit, status);
  // Kept in a named variable, as the matcher refers to this string during find() and does not copy
  // it.
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(value);
  matcher.reset(input);
  const bool found = matcher.find(status);
  if (U_FAILURE(status)) {
    log(LogLevel::warning, std::string("regular expression stopped: ") + u_errorName(status));
    return false;
  }
  return found;
}

// A missing path gives null. Arguments are evaluated before the function runs, so their paths come
// first in `reads`.
nlohmann::json evaluateValue(const nlohmann::json& value, const DataModel& model,
                             const std::string& context, ReadPaths* reads) {
  if (value.is_object()) {
    if (auto path = value.find("path"); path != value.end() && path->is_string()) {
      const std::string absolute = resolvePath(context, path->get<std::string>());
      if (reads) reads->push_back(absolute);
      const nlohmann::json* found = model.find(absolute);
      return found ? *found : nlohmann::json();
    }
    if (isFunctionCall(value)) {
      nlohmann::json args = nlohmann::json::object();
      if (auto a = value.find("args"); a != value.end() && a->is_object()) {
        for (const auto& [key, arg] : a->items()) {
          if (arg.is_array()) {
            nlohmann::json list = nlohmann::json::array();
            // Elements are evaluated one by one, which lets "and" and "or" take calls in "values".
            // A list inside this list is passed on unevaluated.
            for (const auto& e : arg) list.push_back(evaluateValue(e, model, context, reads));
            args[key] = std::move(list);
          } else {
            args[key] = evaluateValue(arg, model, context, reads);
          }
        }
      }
      return callFunction(value["call"].get<std::string>(), args, model, context, reads);
    }
    return value;
  }
  return value;
}

// `args` must be an object, since args.value() throws on other types, and its entries must already
// be evaluated. An unknown name gives null, which a check treats as failed.
nlohmann::json callFunction(const std::string& name, const nlohmann::json& args,
                            const DataModel& model, const std::string& context,
                            ReadPaths* reads) {
  const nlohmann::json none;
  const nlohmann::json& value = args.contains("value") ? args["value"] : none;
  if (name == "required") {
    // Null and empty texts, lists and objects count as missing; 0 and false count as present.
    if (value.is_null()) return false;
    if (value.is_string()) return !value.get<std::string>().empty();
    if (value.is_array() || value.is_object()) return !value.empty();
    return true;
  }
  if (name == "regex") {
    auto pattern = args.find("pattern");
    if (pattern == args.end() || !pattern->is_string()) return false;
    return limitedRegexFind(pattern->get<std::string>(), fnText(value));
  }
  if (name == "length") {
    // Measured on the display text, so the number 12345 has length 5 and a missing value length 0.
    // Bounds are inclusive, and one that is not a number is ignored.
    const std::size_t n = fnLength(fnText(value));
    if (auto min = fnNumber(args.value("min", nlohmann::json())); min && n < *min) return false;
    if (auto max = fnNumber(args.value("max", nlohmann::json())); max && n > *max) return false;
    return true;
  }
  if (name == "numeric") {
    auto n = fnNumber(value);
    if (!n) return false;
    if (auto min = fnNumber(args.value("min", nlohmann::json())); min && *n < *min) return false;
    if (auto max = fnNumber(args.value("max", nlohmann::json())); max && *n > *max) return false;
    return true;
  }
  if (name == "email") return fnEmail(fnText(value));
  if (name == "formatString") {
    FnFormatter f{model, context, reads};
    return f.format(fnText(value));
  }
  if (name == "formatNumber") return fnFormatNumber(args, false);
  if (name == "formatCurrency") return fnFormatNumber(args, true);
  if (name == "formatDate") return fnFormatDate(args);
  if (name == "pluralize") return fnPluralize(args);
  if (name == "openUrl") {
    const std::string url = fnText(args.value("url", nlohmann::json()));
    if (url.empty()) return nullptr;
    if (openUrlHook()) openUrlHook()(url);
    else log(LogLevel::info, "openUrl without a link opener");
    return nullptr;
  }
  if (name == "and" || name == "or") {
    auto values = args.find("values");
    if (values == args.end() || !values->is_array()) return false;
    const bool isAnd = name == "and";
    // The first element that settles the answer ends the loop: one that is not true makes "and"
    // false, a true one makes "or" true. An empty list gives true for "and" and false for "or".
    for (const auto& v : *values) {
      if (fnTruthy(v) != isAnd) return !isAnd;
    }
    return isAnd;
  }
  if (name == "not") return !fnTruthy(value);
  log(LogLevel::warning, "unknown function " + name);
  return nullptr;
}

namespace {

// A value of an action's context read now, none where the standard's clients have no value
// (a path without data, a call that fails): such a key is left out of an object and is null
// in a list, as those clients write it. Bindings inside lists and objects are read too.
std::optional<nlohmann::json> contextValue(const nlohmann::json& value, const DataModel& model,
                                           const std::string& context, int depth) {
  if (depth > kMaxContextDepth) return std::nullopt;
  if (value.is_object() && (value.contains("path") || value.contains("call"))) {
    // A path that exists but holds null keeps that null, while a null from a call counts as no
    // value. Data found is returned as it is, without looking for bindings inside it.
    if (auto path = value.find("path"); path != value.end()) {
      if (!path->is_string()) return std::nullopt;
      const nlohmann::json* found = model.find(resolvePath(context, path->get<std::string>()));
      if (!found) return std::nullopt;
      return *found;
    }
    if (!isFunctionCall(value)) return std::nullopt;
    nlohmann::json result = evaluateValue(value, model, context);
    if (result.is_null()) return std::nullopt;
    return result;
  }
  if (value.is_array()) {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& e : value) {
      // Putting null here keeps the later elements at their positions.
      out.push_back(contextValue(e, model, context, depth + 1).value_or(nullptr));
    }
    return out;
  }
  if (value.is_object()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, e] : value.items()) {
      if (auto v = contextValue(e, model, context, depth + 1)) out[key] = std::move(*v);
    }
    return out;
  }
  return value;
}

}  // namespace

// With data context "/items/0" whose id is 7, a context of
// {"id":{"path":"id"},"note":{"path":"missing"}} gives {"id":7}.
nlohmann::json resolveActionContext(const nlohmann::json& event, const DataModel& model,
                                    const std::string& context) {
  if (!event.is_object()) return nlohmann::json::object();
  auto entries = event.find("context");
  if (entries == event.end() || !entries->is_object()) return nlohmann::json::object();
  return contextValue(*entries, model, context, 0).value_or(nlohmann::json::object());
}

// Checks run in order and the first that fails decides the result, so `reads` holds paths only up
// to that one. A missing condition is null and therefore fails; entries that are not objects are
// skipped.
CheckResult runChecks(const nlohmann::json& component, const DataModel& model,
                      const std::string& context, ReadPaths* reads) {
  auto checks = component.find("checks");
  if (checks == component.end() || !checks->is_array()) return {};
  for (const auto& check : *checks) {
    if (!check.is_object()) continue;
    const nlohmann::json condition =
        evaluateValue(check.value("condition", nlohmann::json()), model, context, reads);
    if (!fnTruthy(condition)) {
      auto message = check.find("message");
      return {false, message != check.end() && message->is_string() ? message->get<std::string>()
                                                                     : std::string()};
    }
  }
  return {};
}

}  // namespace a2ui
