/*
 * Checks a typed teen-mode password locally, posts it to the save or check path, and decodes the
 * reply. Both requests share one coroutine that differs only in its path and hands back the raw
 * body, so the caller runs the check before sending and the decoding afterwards.
 */
#include "features/me/teen_mode.h"

#include <glib.h>

#include <nlohmann/json.hpp>

#include "core/api/api_client.h"
#include "core/text/json_text.h"
#include "features/me/api.h"

namespace me {

namespace {

constexpr char kTeenSavePath[] = "/v1/teenage/save";
constexpr char kTeenCheckPath[] = "/v1/teenage/check";

// The arguments are taken by value so that they live in the coroutine's frame across the wait.
core::Task<std::string> postTeenPassword(std::string path, std::string password) {
  std::string failure;
  try {
    nlohmann::ordered_json body;
    body["password"] = std::move(password);
    auto request = core::ApiClient::instance().json().postJson(path, std::move(body));
    std::string answer = co_await std::move(request);
    co_return answer;
  } catch (const std::exception& e) {
    // The error names the request, never its body.
    failure = path + " failed: " + e.what();
  }
  // Reached only through the handler above, since success has already returned.
  throw MeRequestError(failure);
}

}  // namespace

std::optional<std::string> teenModePasswordError(const std::string& typed) {
  if (typed.empty()) return std::string(kTeenPasswordEmptyText);
  // Counted in characters, as the field counts them.
  const bool valid = g_utf8_validate(typed.data(), static_cast<gssize>(typed.size()), nullptr);
  // Four full-width digits are 12 bytes but 4 characters, so they pass the length test and fail
  // the digit test. Invalid UTF-8 is counted in bytes.
  const long characters = valid ? g_utf8_strlen(typed.data(), static_cast<gssize>(typed.size()))
                                : static_cast<long>(typed.size());
  if (characters != kTeenModePasswordLength) return std::string(kTeenPasswordLengthText);
  for (char c : typed) {
    // Bytes of a multi-byte character never fall between '0' and '9'.
    if (c < '0' || c > '9') return std::string(kTeenPasswordDigitsText);
  }
  return std::nullopt;
}

core::Task<std::string> saveTeenModePassword(std::string password) {
  return postTeenPassword(kTeenSavePath, std::move(password));
}

core::Task<std::string> checkTeenModePassword(std::string password) {
  return postTeenPassword(kTeenCheckPath, std::move(password));
}

std::optional<TeenModeAnswer> decodeTeenModeAnswer(const std::string& body) {
  const nlohmann::json answer = core::parseJson(body);
  if (answer.is_discarded() || !answer.is_object()) return std::nullopt;
  TeenModeAnswer out;
  auto code = answer.find("code");
  // Only the integer 1 accepts; a missing code, "1" or 1.0 counts as refused.
  out.accepted =
      code != answer.end() && code->is_number_integer() && code->get<std::int64_t>() == 1;
  if (!out.accepted) {
    auto msg = answer.find("msg");
    // A msg that is not a string is left out.
    if (msg != answer.end() && msg->is_string()) out.msg = msg->get<std::string>();
  }
  return out;
}

}  // namespace me
