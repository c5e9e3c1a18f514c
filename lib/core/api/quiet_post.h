// The common shape of small JSON requests whose callers only want the answer body: a
// failure is logged (logApiError: never bodies or tokens) and gives "".
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "core/async/task.h"

namespace core {

Task<std::string> postJsonOrEmpty(std::string path, nlohmann::ordered_json body);
class ApiHttpClient;
// The same on another of the API's clients (the web API host's).
Task<std::string> postJsonOrEmpty(ApiHttpClient& client, std::string path,
                                  nlohmann::ordered_json body);

}  // namespace core
