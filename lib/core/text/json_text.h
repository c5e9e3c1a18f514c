// JSON from outside, read and written under the text rule of utf8.h.
//
// nlohmann's parser refuses a whole document for one ill-formed byte or one lone surrogate
// escape, and dump() throws on a string that is not UTF-8; either would lose an answer or
// kill a request. Every JSON text from outside (answers, frames, files, definitions carried
// in messages) is read through parseJson, and bodies we send are written with dumpJson.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace core {

// Arrays and objects nest at most this deep in a text from outside; deeper is malformed.
inline constexpr int kMaxJsonDepth = 256;

// Makes JSON text follow the rule, in place: ill-formed bytes become U+FFFD, and inside
// strings the escapes of a lone surrogate or of NUL become "\ufffd" (same length). Escapes
// and bytes outside strings are left to the parser. True when it changed anything.
bool makeValidJsonText(std::string& text);

// Parses JSON text from outside after makeValidJsonText; a malformed text, or one nested
// deeper than kMaxJsonDepth, gives a discarded value (is_discarded()), never an exception.
nlohmann::json parseJson(std::string_view text);
nlohmann::ordered_json parseOrderedJson(std::string_view text);

// The "code" of an answer object: a whole number within int64's range, else none. A text,
// a fraction or a number that would only wrap to a known code in a narrower type is no code,
// so it can never read as success.
std::optional<std::int64_t> answerCode(const nlohmann::json& answer);
std::optional<std::int64_t> answerCode(const nlohmann::ordered_json& answer);
// answerCode for readers that take an answer without one as broken: throws
// std::runtime_error then.
std::int64_t requireAnswerCode(const nlohmann::json& answer);
std::int64_t requireAnswerCode(const nlohmann::ordered_json& answer);

// dump() that never throws: a string that breaks the rule is written with U+FFFD.
std::string dumpJson(const nlohmann::json& value, int indent = -1);
std::string dumpJson(const nlohmann::ordered_json& value, int indent = -1);

}  // namespace core
